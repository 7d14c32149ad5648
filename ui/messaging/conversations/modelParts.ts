// What this feature takes from the message model.
export {
  chatType,
  deleteMessage,
  deleteMessageId,
  getMsg,
  lastMessage,
  receiptsArrived,
  registerConversationUpdater,
  timeFrom,
  updateRecall,
  type StoredMessage,
} from '@/messaging/model'
