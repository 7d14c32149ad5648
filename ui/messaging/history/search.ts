// Local search across the conversation list: the conversations holding records whose
// stored content contains the query, and those records' ids, newest first.
import { findContentHits, MessageService, type Row } from '@/db'
import { chatType } from '@/messaging/model'
import { GetAllMessageList } from './allMessages'

export interface ConversationHits {
  /** The conversation entry, as listed in `replyList`. */
  entry: Row
  /** Local ids of its matching records, newest first. */
  ids: number[]
}

/** The reference form: one query per conversation, one after another. */
export async function searchEachConversation(entries: readonly Row[], query: string): Promise<ConversationHits[]> {
  const found: ConversationHits[] = []
  for (const entry of entries) {
    const matches = await GetAllMessageList(Number(entry.sender), String(entry.action), undefined, query)
    if (matches.length > 0) found.push({ entry, ids: matches.map((r) => r.id as number) })
  }
  return found
}

/** The same answer as `searchEachConversation`, from the persistent search index. */
export async function searchConversations(entries: readonly Row[], query: string): Promise<ConversationHits[]> {
  const filed = await findContentHits(query)
  const found: ConversationHits[] = []
  for (const entry of entries) {
    const type = chatType({ action: String(entry.action) })
    const ids = filed.get(type)?.get(type === 'system' ? 0 : Number(entry.sender))
    if (ids) found.push({ entry, ids: [...ids] })
  }
  return found
}

/** The matching records of one conversation, newest first, with their appendix. */
export function hitRecords(hits: ConversationHits): Promise<Row[]> {
  return MessageService.getListWithMsg({ id: { in: hits.ids } })
}
