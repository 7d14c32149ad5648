// Storing a message that arrived (live or offline) or that the client wrote
// itself (notices, call records), attaching it to its conversation and
// announcing it.
import { bus, type MessageListUpdate } from '@/shell/bus'
import { assembleMessage } from './assemble'
import { Action } from './codes'
import { afterMessageStored, type StoredMessage } from './conversationHook'
import { awaitQuote, quoteWaiting } from './lateQuotes'
import type { PeopleLookup } from './people'
import { applyLateEffects } from './lateEffects'
import { insertMessage } from './records'
import { currentViewer } from './session'
import { parseTitle } from './title'
import type { MessageRecord, RawMessage } from './types'

export type { MessageListUpdate }

export function announce(update: MessageListUpdate): void {
  bus.emit('updateMessageList', update)
}

const MISSED_CALL = '未接电话'

/** A voice or video call request that was never answered, as a call record. */
function missedCall(t: RawMessage): RawMessage {
  const action = String(t.action)
  const unanswered =
    (action === Action.voiceCall || action === Action.videoCall) && t.state !== undefined && t.state !== '' && Number(t.state) === 0
  if (!unanswered) return t
  const type = action === Action.voiceCall ? 'voice' : 'video'
  return { ...t, format: 0, content: JSON.stringify({ text: MISSED_CALL, type }) }
}

/** Burn-after-reading time from the title, when it names one. */
function withAge(t: RawMessage): RawMessage {
  if (typeof t.title !== 'string' || !t.title.includes('age')) return t
  return { ...t, age: parseTitle(t.title).age as number | undefined }
}

/** The message as the pipeline stores it: missed calls rewritten, the burn time taken from the title. */
export function prepareIncoming(t: RawMessage): RawMessage {
  return withAge(missedCall(t))
}

/**
 * The peer of the conversation a record belongs to: the group, or the other
 * user (my copies from another device and my own records go to the receiver).
 */
export function chatIdOf(record: MessageRecord, me: number = currentViewer().id): number {
  return record.type !== 'group' && record.sender === me ? record.receiver : record.sender
}

export function announceStored(stored: StoredMessage): void {
  if (stored.localId !== null) announce({ id: stored.localId, chatid: chatIdOf(stored.record) })
}

async function storeAndAttach(t: RawMessage, record: MessageRecord): Promise<StoredMessage> {
  const stored: StoredMessage = { message: t, record, localId: await insertMessage(record) }
  // Before the conversation reads it for its preview.
  if (stored.localId !== null) await applyLateEffects(Number(record.messageId))
  await afterMessageStored(stored)
  announceStored(stored)
  if (stored.localId !== null) await settleQuotes(record, stored.localId)
  return stored
}

/** A cite stored ahead of what it cites waits for it; a message others wait for completes their cites. */
export async function settleQuotes(record: MessageRecord, localId: number): Promise<void> {
  awaitQuote(record, { localId, chatid: chatIdOf(record) })
  for (const cite of await quoteWaiting(record)) announce({ id: cite.localId, chatid: cite.chatid })
}

/** Stores an incoming chat message, updates its conversation and announces it; a duplicate is not announced. */
export async function handleMessage(raw: RawMessage, people?: PeopleLookup): Promise<StoredMessage> {
  const t = prepareIncoming(raw)
  return storeAndAttach(t, await assembleMessage(t, 0, people))
}

/** Stores a record the client built (call record, own notice); `mode` 1 when it is the user's own. */
export async function storeClientRecord(t: RawMessage, mode: 0 | 1 = 1): Promise<StoredMessage> {
  return storeAndAttach(t, await assembleMessage(t, mode))
}
