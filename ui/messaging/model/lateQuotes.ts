// Cites whose cited message was not stored yet: live messages are handled concurrently, so a cite
// can be stored just before the message it cites. Their quote is filled in when that one arrives.
import { MessageService } from '@/db'
import { parseTitle } from './title'
import type { MessageRecord } from './types'

export interface Waiting {
  localId: number
  chatid: number
}

// A cite of a message that never arrives here waits for ever: keep the newest ones only.
const LIMIT = 500
const waiting = new Map<number, Waiting[]>()

/** Remembers a stored record whose cite found nothing to quote. */
export function awaitQuote(record: MessageRecord, who: Waiting): void {
  const qt = parseTitle(record.title).qt
  if (qt === undefined || qt === null || record.quote !== '') return
  const key = Number(qt)
  if (Number.isNaN(key)) return
  waiting.set(key, [...(waiting.get(key) ?? []), who])
  if (waiting.size > LIMIT) waiting.delete(waiting.keys().next().value as number)
}

/** Quotes a newly stored record in the cites waiting for it; returns those records. */
export async function quoteWaiting(record: MessageRecord): Promise<Waiting[]> {
  const cites = waiting.get(record.messageId)
  if (!cites) return []
  waiting.delete(record.messageId)
  const [stored] = await MessageService.getTable({ messageId: record.messageId })
  if (!stored) return []
  const quote = JSON.stringify(stored)
  for (const cite of cites) await MessageService.editData(cite.localId, { quote })
  return cites
}
