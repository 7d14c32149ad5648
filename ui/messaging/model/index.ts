// The message model: records, formats, summaries and the incoming pipeline.
import { registerOfflineMessageRun } from '@/db'
import type { PushMessage } from '@/net/push/frame'
import { registerEventStep, registerMessageHandler, registerMessageRunHandler } from '@/push/handlers'
import { handleMessage } from './incoming'
import { handleMessageRun } from './offlineRun'
import { Action, RECALL_ACTIONS } from './codes'
import { recallStep } from './recall'

export { assembleMessage } from './assemble'
export { chatType } from './chatType'
export {
  Action,
  CHAT_ACTIONS,
  Format,
  isCallAction,
  isCallRecordAction,
  isGroupAction,
  isNoticeAction,
  isRecallAction,
  OWN_COPY_ACTIONS,
  RECALL_ACTIONS,
  recallActionFor,
} from './codes'
export {
  afterMessagesStored,
  afterMessageStored,
  registerConversationUpdater,
  type ConversationUpdater,
  type StoredMessage,
} from './conversationHook'
export { FilterMessage, type DisplayedRecord } from './display'
export { emojReplace, emojToHtml } from './emoji'
export { emoJSON, type EmojiGroup, type EmojiNode } from './emojiTable'
export { emojiImage } from './emojiTokens'
export { formatFileSize, getFileIcon, getImageType, GENERIC_FILE_PICTURE } from './fileHelpers'
export { guid } from './guid'
export { escapeHtml, stripHtml } from './html'
export { announce, handleMessage, storeClientRecord, type MessageListUpdate } from './incoming'
export { handleUrlPattern } from './links'
export { receiptsArrived, updateMessageId } from './lateEffects'
export { getMessageNameAlias, type NameAlias } from './names'
export { buildCallRecord, buildNotice, spanName, storeNotice, type CallEnd, type CallEnding, type NoticeFields } from './notices'
export { handleMessageRun } from './offlineRun'
export { lastMessage, type PreviewEntry } from './preview'
export {
  deleteMessage,
  deleteMessageId,
  getCited,
  getMsg,
  insertFile,
  insertMessage,
  RECALL_TEXT,
  updateMessageState,
  updateRecall,
} from './records'
export { isMe, messageText } from './summary'
export { currentViewer, type Viewer } from './session'
export { parseContent, parseTitle } from './title'
export type { ChatType, MessageRecord, MessageTitle, RawMessage } from './types'
export { timeFormat, timeFrom, UtilTime } from './utilTime'

/** Offline call requests: only an unanswered one leaves a record (a missed call). */
async function offlineCallRequest(message: PushMessage & { state?: number | string }): Promise<void> {
  if (message.state !== undefined && message.state !== '' && Number(message.state) === 0) await handleMessage(message)
}

/** Registers the chat-message handlers (one and a run), the recall steps and the offline run handler; returns their removal. */
export function installMessageModel(): () => void {
  const removals = [
    registerMessageHandler((message) => handleMessage(message)),
    registerMessageRunHandler((run) => handleMessageRun(run)),
    registerEventStep(RECALL_ACTIONS, recallStep),
    registerEventStep([Action.voiceCall, Action.videoCall], offlineCallRequest),
    registerOfflineMessageRun((run) => handleMessageRun(run)),
  ]
  return () => removals.forEach((remove) => remove())
}
