// One page of a conversation's records, older than a local-id cursor, newest first.
import { MessageService, type PageResult, type Where } from '@/db'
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

/**
 * `GetMessageList`: up to 20 records older than `firstId` (0: the newest), or, when jumping,
 * all after `showId` − 10; only those holding `keyword` when one is given.
 */
export function GetMessageList(
  peer: number,
  action: string | number,
  me: number,
  firstId: number,
  showId?: number,
  keyword?: string,
): Promise<PageResult> {
  const conversation = keyword ? [conversationWhere(peer, action, me), contentHolds(keyword)] : conversationWhere(peer, action, me)
  if (showId !== undefined) return MessageService.getMessagePageData([conversation, { id: { '>': showId - 10 } }], 0)
  const bounded = firstId > 0 ? [conversation, { id: { '<': firstId } }] : conversation
  return MessageService.getMessagePageData(bounded, 0, PAGE_SIZE)
}
