// The narrow hook through which stored messages reach the conversation list.
// The conversation feature registers its updater; this module never touches
// `Replys` itself.
import type { MessageRecord, RawMessage } from './types'

export interface StoredMessage {
  /** The message as handled: the raw fields plus what the pipeline added (`age`, missed-call content). */
  message: RawMessage
  /** The record as built by `assembleMessage`. */
  record: MessageRecord
  /** Local id of the stored row; null when the message was already stored (a duplicate). */
  localId: number | null
}

export interface ConversationUpdater {
  /** After one message was stored (or found a duplicate): `isReply(message, message.sender, message.receiver)`, then `updateReply()`. */
  afterMessageStored(stored: StoredMessage): unknown
  /**
   * After a run of messages was stored together. Must leave the state that
   * `afterMessageStored` leaves for each of them in order; when absent, the run
   * is handed over one message at a time.
   */
  afterMessagesStored?(stored: StoredMessage[]): unknown
}

let updater: ConversationUpdater | null = null

/** Registers the conversation updater; returns its removal. */
export function registerConversationUpdater(next: ConversationUpdater): () => void {
  updater = next
  return () => {
    if (updater === next) updater = null
  }
}

export async function afterMessageStored(stored: StoredMessage): Promise<void> {
  if (updater) await updater.afterMessageStored(stored)
}

export async function afterMessagesStored(stored: StoredMessage[]): Promise<void> {
  if (!updater || stored.length === 0) return
  if (updater.afterMessagesStored) {
    await updater.afterMessagesStored(stored)
    return
  }
  for (const one of stored) await updater.afterMessageStored(one)
}
