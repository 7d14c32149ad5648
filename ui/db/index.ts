// The user's local database: tables, accessors, queries, account snapshot and offline sync.
import { registerHooks } from '@/shell/hooks'
import { closeDatabase, initUserStore } from './connection'
import { getOfflines } from './offline'
import { updateReply } from './replyList'

export { closeDatabase, databaseOpened, initUserStore, isDatabaseOpen, ownUserId } from './connection'
export { getDatabase, Keys, TABLE_NAMES, TABLES, type TableDef, type TableName } from './schema'
export { BaseTable, InitializeTable, sortRows, type Order, type OrderBy, type Row, type Where, type Condition, type Ops } from './table'
export { InvalidRowError } from './validate'
export * from './services'
export { initInsertData, refreshOrg, type AccountAnswer } from './snapshot'
export { ownConversations, registerBadgeTotals, updateReply } from './replyList'
export { countUnread, countUnreadMessages } from './unread'
export { findContentHits, prepareSearchIndex, whenSearchIndexSettled, type FiledHits } from './searchIndex'
export { matcher } from './filter'
export { getOfflines, registerOfflineMessageRun, type MessageRunHandler } from './offline'
export { loadRecentHistory } from './recentHistory'

/** Opens (and on first use creates) the database "zunoWeb_" + user id. */
export function openDatabase(userId: number | string): Promise<void> {
  return initUserStore(userId)
}

/** Hands the shell the database steps of its startup sequence. */
export function registerDatabaseHooks(): void {
  registerHooks({
    closeDatabase,
    updateReply: async () => {
      await updateReply()
    },
    getOfflines,
  })
}
