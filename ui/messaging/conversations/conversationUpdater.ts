// Attaches stored messages to their conversations, as the message model asks after each store.
import { updateReply } from '@/db'
import { registerConversationUpdater, type StoredMessage } from './modelParts'
import { isReplyRun } from './replyRun'
import { isReply } from './replys'

export function registerConversationUpdates(): () => void {
  return registerConversationUpdater({
    async afterMessageStored({ message }: StoredMessage) {
      await isReply(message, message.sender)
      await updateReply()
    },
    // A run (offline batch) writes each entry once and reloads the list once.
    async afterMessagesStored(stored: StoredMessage[]) {
      await isReplyRun(stored)
      await updateReply()
    },
  })
}
