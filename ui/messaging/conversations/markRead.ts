// "标为已读" and the new-message notice: the whole conversation becomes read.
import { updateReply, type Row } from '@/db'
import { GetCurrentReply, setReplyBadge } from './replys'
import { claimUnread, GetUnreadMessageList } from './readState'
import { sendReceipts } from './receipts'

/** Burn-after-reading records count down from when they are shown: never from a read mark. */
const burnsAfterReading = (record: Row) => Number(record.age) > 0

/**
 * Marks the conversation's unread records read, recounts, reloads, then sends the receipts for
 * those this window claimed (another window of the user may be reading them at the same moment).
 * Unseen burn-after-reading records stay unread until the chat page shows them.
 */
export async function markConversationRead(peer: number, action: string | number, onlyChatActions = false): Promise<void> {
  const unread = (await GetUnreadMessageList(peer, action)).filter((record) => !burnsAfterReading(record))
  const claimed = await claimUnread(unread, Date.now())
  const [entry] = await GetCurrentReply(peer, action)
  if (entry) await setReplyBadge(entry.id, peer, action)
  await updateReply()
  const receipted = onlyChatActions ? claimed.filter((r) => Number(r.action) < 5 || Number(r.action) === 200) : claimed
  sendReceipts(peer, action, receipted)
}
