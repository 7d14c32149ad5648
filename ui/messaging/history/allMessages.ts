// Every local record of one conversation, newest first, with its appendix.
import { MessageService, ownUserId, type Row, type Where } from '@/db'
import { contentHolds, conversationWhere } from '@/messaging/conversations'

/** `GetAllMessageList`: the conversation's records, only of `format` and holding `keyword` when given. */
export function GetAllMessageList(peer: number, action: string | number, format?: number, keyword?: string): Promise<Row[]> {
  const where: Where[] = [conversationWhere(Number(peer), action, ownUserId())]
  if (format !== undefined) where.push({ format })
  if (keyword) where.push(contentHolds(keyword))
  return MessageService.getListWithMsg(where)
}
