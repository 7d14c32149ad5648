// "标为已读" and the new-message notice: the whole conversation becomes read.
import { updateReply } from '@/db'
import { GetCurrentReply, setReplyBadge } from './replys'
import { GetUnreadMessageList, updateUnReads } from './readState'
import { sendReceipts } from './receipts'

/** Marks every unread record of the conversation read, recounts, reloads, then sends the receipts. */
export async function markConversationRead(peer: number, action: string | number, onlyChatActions = false): Promise<void> {
  const unread = await GetUnreadMessageList(peer, action)
  await updateUnReads(unread, Date.now())
  const [entry] = await GetCurrentReply(peer, action)
  if (entry) await setReplyBadge(entry.id, peer, action)
  await updateReply()
  const receipted = onlyChatActions ? unread.filter((r) => Number(r.action) < 5 || Number(r.action) === 200) : unread
  sendReceipts(peer, action, receipted)
}
