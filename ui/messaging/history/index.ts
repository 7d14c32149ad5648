// Message history and search: local pages and search with its jump, and the server history panel.
export { default as ChatHis } from './ChatHis.vue'
export { default as searchMessage } from './searchMessage.vue'
export { installHistory } from './install'
export { GetAllMessageList } from './allMessages'
export { hitRecords, searchConversations, searchEachConversation, type ConversationHits } from './search'
export { jumpToRecord } from './jump'
