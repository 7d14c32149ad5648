// Every stored message with `unread` 1 in a conversation kind, kept in memory: the unread
// totals are recounted from it after nearly every change.
import { TableMirror } from './mirror'
import { matcher, type Where } from './filter'
import { select, type Row } from './table'

const CONVERSATION_TYPES: readonly unknown[] = ['chat', 'system', 'official', 'group']

const unread = new TableMirror(
  'Messages',
  (row) => row.unread === 1 && CONVERSATION_TYPES.includes(row.type),
  async () => (await Promise.all(CONVERSATION_TYPES.map((type) => select('Messages', { type: type as string, unread: 1 })))).flat(),
)

/** The same rows as `MessageService.getTable({ type, unread: 1 })` for the four conversation types (shared: read only). */
export function unreadMessages(): Promise<readonly Readonly<Row>[]> {
  return unread.all()
}

/**
 * How many unread records of the conversation kinds match `where`, counted in memory: the
 * conversation badges are recounted after every incoming message. `where` must itself require
 * `unread` 1 and a conversation type, or rows outside the copy would be missed.
 */
export function countUnreadMessages(where: Where): Promise<number> {
  return countUnread(matcher(where))
}

/** How many unread records of the conversation kinds pass `test`, counted in memory. */
export function countUnread(test: (row: Readonly<Row>) => boolean): Promise<number> {
  return unread.count(test)
}
