// What this feature takes from the message model.
export {
  Action,
  chatType,
  deleteMessage,
  deleteMessageId,
  getMsg,
  isCallAction,
  isGroupAction,
  lastMessage,
  OWN_COPY_ACTIONS,
  receiptsArrived,
  registerConversationUpdater,
  timeFrom,
  updateRecall,
  type StoredMessage,
} from '@/messaging/model'
