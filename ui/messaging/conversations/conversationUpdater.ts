// Attaches stored messages to their conversations, as the message model asks after each store.
import { updateReply } from '@/db'
import { me } from './current'
import { chatType, registerConversationUpdater, type RawMessage, type StoredMessage } from './modelParts'
import { isReplyRun } from './replyRun'
import { isReply } from './replys'

/** Peer and owner of a stored one-to-one record: a notice I wrote myself belongs with its receiver. */
function ends(message: RawMessage): [unknown, number] {
  const mine = Number(message.sender) === me() && chatType({ action: String(message.action) }) === 'chat'
  return mine ? [message.receiver, me()] : [message.sender, Number(message.receiver)]
}

export function registerConversationUpdates(): () => void {
  return registerConversationUpdater({
    async afterMessageStored({ message }: StoredMessage) {
      const [peer, owner] = ends(message)
      await isReply(message, peer, owner)
      await updateReply()
    },
    // A run (offline batch) writes each entry once and reloads the list once.
    async afterMessagesStored(stored: StoredMessage[]) {
      await isReplyRun(stored)
      await updateReply()
    },
  })
}
