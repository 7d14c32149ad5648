// A run of consecutive offline chat messages, stored with few transactions and
// leaving exactly what handling them one by one leaves.
import { MessageService, type Row } from '@/db'
import { assembleMessage } from './assemble'
import { afterMessagesStored, type StoredMessage } from './conversationHook'
import { announceStored, prepareIncoming, settleQuotes } from './incoming'
import { applyLateEffects } from './lateEffects'
import { cachedPeople } from './people'
import { parseTitle } from './title'
import type { MessageRecord, RawMessage } from './types'

interface Pending {
  message: RawMessage
  record: MessageRecord
}

const sameRow = (row: Row, record: MessageRecord) =>
  Object.is(row.messageId, record.messageId) && row.sender === record.sender && row.content === record.content

/** Stores the records in one write; each gets the local id it would have got alone, or null. */
async function insertRun(pending: Pending[]): Promise<StoredMessage[]> {
  const stored = await MessageService.insert(pending.map((p) => p.record))
  let next = 0
  return pending.map(({ message, record }) => {
    const row = stored[next]
    const localId = row && sameRow(row, record) ? (stored[next++].id as number) : null
    return { message, record, localId }
  })
}

/**
 * Handles the run like `handleMessage` one by one: the same records, ids,
 * duplicates, conversation updates (through the updater's run variant) and
 * announcements. A message that cites another is assembled only after
 * everything before it is stored, so its quote reads what it would have read.
 */
export async function handleMessageRun(messages: readonly RawMessage[]): Promise<StoredMessage[]> {
  const people = cachedPeople()
  const handled: StoredMessage[] = []
  let pending: Pending[] = []
  const flush = async () => {
    if (pending.length === 0) return
    const stored = await insertRun(pending)
    pending = []
    for (const { record, localId } of stored) if (localId !== null) await applyLateEffects(Number(record.messageId))
    await afterMessagesStored(stored)
    stored.forEach(announceStored)
    // A live cite may have come in ahead of the offline message it cites.
    for (const { record, localId } of stored) if (localId !== null) await settleQuotes(record, localId)
    handled.push(...stored)
  }
  for (const raw of messages) {
    const message = prepareIncoming(raw)
    if ('qt' in parseTitle(message.title)) await flush()
    pending.push({ message, record: await assembleMessage(message, 0, people) })
  }
  await flush()
  return handled
}
