// Wires conversations into the shell, the local database, the message model and the push handlers.
import { registerBadgeTotals } from '@/db'
import { registerSentRecordEntry } from '@/messaging/outgoing'
import { registerSideList } from '@/shell/slots'
import { registerConversationUpdates } from './conversationUpdater'
import { registerConversationSteps } from './pushSteps'
import { isReply } from './replys'
import RecordList from './RecordList.vue'
import { handleTabBarBadge } from './totals'

export function installConversations(): () => void {
  registerSideList('conversations', RecordList)
  const removals = [
    registerBadgeTotals(handleTabBarBadge),
    registerConversationUpdates(),
    registerSentRecordEntry(isReply),
    registerConversationSteps(),
  ]
  return () => removals.forEach((remove) => remove())
}
