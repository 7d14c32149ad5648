// Attaches stored messages to their conversations, as the message model asks after each store.
import { updateReply } from '@/db'
import { registerConversationUpdater, type StoredMessage } from './modelParts'
import { isReply } from './replys'

export function registerConversationUpdates(): () => void {
  return registerConversationUpdater({
    async afterMessageStored({ message }: StoredMessage) {
      await isReply(message, message.sender, Number(message.receiver))
      await updateReply()
    },
    // A run (offline batch) reloads the list once, after its last entry update.
    async afterMessagesStored(stored: StoredMessage[]) {
      for (const { message } of stored) await isReply(message, message.sender, Number(message.receiver))
      await updateReply()
    },
  })
}
