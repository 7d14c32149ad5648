// One page of a conversation's records in display order, older than the oldest record shown, newest first.
import { MessageService, type PageResult, type Row, type Where } from '@/db'
import { chatType } from '../modelParts'

export const PAGE_SIZE = 20

/** Every record of the conversation with `peer`: one-to-one and official both ways, groups and the system by sender. */
export function conversationWhere(peer: number, action: string | number, me: number): Where {
  const type = chatType({ action: String(action) })
  if (type === 'group') return { type, sender: peer }
  if (type === 'system') return { type, sender: 0, receiver: me }
  return [{ type }, [{ sender: me, receiver: peer }, { or: { sender: peer, receiver: me } }]]
}

/** Records whose stored `content` text holds `keyword`, as the query layer compares texts. */
export function contentHolds(keyword: string): Where {
  return { content: { like: `%${keyword}%` } }
}

/** Where a record stands in the chat: its time, then its service id, then its local id. */
export interface PageCursor {
  timestamp: number
  messageId: number
  id: number
}

export function cursorOf(record: Row): PageCursor {
  return { timestamp: Number(record.timestamp), messageId: Number(record.messageId), id: Number(record.id) }
}

/** Records shown before the cursor's record. Local ids alone follow the order of storing, not of display. */
export function olderThan({ timestamp, messageId, id }: PageCursor): Where {
  return [
    { timestamp: { '<': timestamp } },
    { or: { timestamp, messageId: { '<': messageId } } },
    { or: { timestamp, messageId, id: { '<': id } } },
  ]
}

/**
 * `GetMessageList`: up to 20 records shown before `before` (absent: the newest), or, when jumping,
 * all after `showId` − 10; only those holding `keyword` when one is given.
 */
export function GetMessageList(
  peer: number,
  action: string | number,
  me: number,
  before?: PageCursor,
  showId?: number,
  keyword?: string,
): Promise<PageResult> {
  const conversation = keyword ? [conversationWhere(peer, action, me), contentHolds(keyword)] : conversationWhere(peer, action, me)
  if (showId !== undefined) return MessageService.getMessagePageData([conversation, { id: { '>': showId - 10 } }], 0)
  return MessageService.getMessagePageData(conversation, 0, PAGE_SIZE, before && olderThan(before))
}
