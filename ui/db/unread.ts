// Every stored message with `unread` 1 in a conversation kind, kept in memory: the unread
// totals are recounted from it after nearly every change.
import { TableMirror } from './mirror'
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
