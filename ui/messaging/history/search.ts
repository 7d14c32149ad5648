// Local search across the conversation list: the conversations holding records whose
// stored content contains the query, and those records' ids, newest first.
import { matcher, MessageService, ownUserId, searchableRecords, sortRows, type OrderBy, type Row } from '@/db'
import { contentHolds } from '@/messaging/conversations'
import { chatType } from '@/messaging/model'
import { GetAllMessageList } from './allMessages'

export interface ConversationHits {
  /** The conversation entry, as listed in `replyList`. */
  entry: Row
  /** Local ids of its matching records, newest first. */
  ids: number[]
}

// The order of the local message queries.
const NEWEST_FIRST: readonly OrderBy[] = [
  { by: 'timestamp', type: 'desc' },
  { by: 'id', type: 'desc' },
]

/** The reference form: one query per conversation, one after another. */
export async function searchEachConversation(entries: readonly Row[], query: string): Promise<ConversationHits[]> {
  const found: ConversationHits[] = []
  for (const entry of entries) {
    const matches = await GetAllMessageList(Number(entry.sender), String(entry.action), undefined, query)
    if (matches.length > 0) found.push({ entry, ids: matches.map((r) => r.id as number) })
  }
  return found
}

type Keyed = Map<string, Map<number, number[]>>

function file(keyed: Keyed, type: string, peer: unknown, id: number): void {
  if (typeof peer !== 'number') return
  let byPeer = keyed.get(type)
  if (!byPeer) keyed.set(type, (byPeer = new Map()))
  const ids = byPeer.get(peer)
  if (!ids) byPeer.set(peer, [id])
  else if (ids[ids.length - 1] !== id) ids.push(id)
}

/**
 * Files each record under the conversations whose filter selects it: groups by sender, the
 * system by being addressed to me, one-to-one and official by the other end either way round.
 */
function byConversation(records: readonly Readonly<Row>[], me: number): Keyed {
  const keyed: Keyed = new Map()
  for (const record of records) {
    const type = String(record.type)
    const id = record.id as number
    if (type === 'group') file(keyed, type, record.sender, id)
    else if (type === 'system') {
      if (record.sender === 0 && record.receiver === me) file(keyed, type, 0, id)
    } else {
      if (record.sender === me) file(keyed, type, record.receiver, id)
      if (record.receiver === me) file(keyed, type, record.sender, id)
    }
  }
  return keyed
}

/** The same answer as `searchEachConversation`, from one pass over the records kept in memory. */
export async function searchConversations(entries: readonly Row[], query: string): Promise<ConversationHits[]> {
  const me = ownUserId()
  const holds = matcher(contentHolds(query))
  const matching = (await searchableRecords()).filter(holds)
  if (matching.length === 0) return []
  const keyed = byConversation(sortRows([...matching], NEWEST_FIRST), me)
  const found: ConversationHits[] = []
  for (const entry of entries) {
    const type = chatType({ action: String(entry.action) })
    const ids = keyed.get(type)?.get(type === 'system' ? 0 : Number(entry.sender))
    if (ids) found.push({ entry, ids: [...ids] })
  }
  return found
}

/** The matching records of one conversation, newest first, with their appendix. */
export function hitRecords(hits: ConversationHits): Promise<Row[]> {
  return MessageService.getListWithMsg({ id: { in: hits.ids } })
}
