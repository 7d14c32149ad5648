// Conversations and unread state: entries, totals, read receipts, the list and the chat page.
export { installConversations } from './install'
export {
  createReply,
  deleteReply,
  editReply,
  GetCurrentReply,
  isReply,
  pinConversation,
  setReplyBadge,
  setReplyRmove,
  setReplySymbols,
  setTop,
  updateReplyTime,
} from './replys'
export { replyBody } from './replyBody'
export { handleTabBarBadge } from './totals'
export { GetUnreadMessageList, setReadCount, updateUnRead, updateUnReads } from './readState'
export { sendReceipts } from './receipts'
export { markConversationRead } from './markRead'
export { setGroupDisturb, setSystemDisturb, setUserDisturb } from './disturb'
export { applyEntryEffect, hasEntryEffect, type EntryEvent, type StoredNotice } from './entryEffects'
export { openConversationWith } from './openConversation'
export { BURN_OPTIONS, burnPlaceholder } from './chatPage/burnOptions'
export {
  registerChatTools,
  registerGroupChatTools,
  registerComposer,
  registerMessageMenu,
  registerSettingsDrawer,
  useChatPage,
  type MenuTarget,
} from './chatPage/chatSlots'

/** The chat page, loaded when first shown. */
export const loadGroupChat = () => import('./chatPage/GroupChat.vue')
export { ChatPage, type ScrollTarget } from './chatPage/chatPage'
export { initialChatState, type ChatState } from './chatPage/chatState'
export { contentHolds, conversationWhere } from './chatPage/messagePage'
export { entryAvatar, entryLocation, entryTitle } from './entryView'
