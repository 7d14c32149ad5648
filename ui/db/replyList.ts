// Reloads the conversation list of the signed-in user into the session store.
import { store } from '@/shell/store'
import { ownUserId } from './connection'
import { leftJoin } from './join'
import { TableMirror, UniqueIndexMirror } from './mirror'
import { REPLY_ORDER } from './services'
import { select, sortRows, type Row } from './table'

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

// The list is reloaded after nearly every change: its entries and their last messages
// are kept in memory instead of being read again each time.
const ownEntries = new TableMirror(
  'Replys',
  (row) => row.receiver === ownUserId(),
  () => select('Replys', { receiver: ownUserId() }),
)
const lastMessages = new UniqueIndexMirror('Messages', 'messageId')

/** The same rows as `ReplyService.getListWithMsg({ receiver: me })`, from the copies in memory. */
export async function ownConversations(): Promise<Row[]> {
  const replys = await ownEntries.all()
  const ids = [...new Set(replys.map((r) => r.messageId).filter((id): id is number => typeof id === 'number'))]
  const messages = ids.length ? await lastMessages.rowsFor(ids) : []
  return sortRows(leftJoin(replys, 'Replys', messages, 'Messages', 'messageId', 'messageId'), REPLY_ORDER)
}

/** Conversations joined with their last message, pinned first, then the most recent. */
export async function updateReply(): Promise<Row[]> {
  const rows = await ownConversations()
  if (badgeTotals) await badgeTotals()
  store.commit(
    'user/SET_REPLYLIST',
    rows.map((row) => ({ ...row })),
  )
  return rows
}
