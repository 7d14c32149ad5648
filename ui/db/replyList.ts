// Reloads the conversation list of the signed-in user into the session store.
import { store } from '@/shell/store'
import { ownUserId } from './connection'
import { ReplyService } from './services'
import type { Row } from './table'

type BadgeTotals = () => unknown

let badgeTotals: BadgeTotals | null = null

/**
 * Registers the recount of the unread totals and the application badge
 * (`handleTabBarBadge`), which the conversation feature owns. Returns its removal.
 */
export function registerBadgeTotals(recount: BadgeTotals): () => void {
  badgeTotals = recount
  return () => {
    if (badgeTotals === recount) badgeTotals = null
  }
}

/** Conversations joined with their last message, pinned first, then the most recent. */
export async function updateReply(): Promise<Row[]> {
  const rows = await ReplyService.getListWithMsg({ receiver: ownUserId() })
  if (badgeTotals) await badgeTotals()
  store.commit('user/SET_REPLYLIST', rows.map((row) => ({ ...row })))
  return rows
}
