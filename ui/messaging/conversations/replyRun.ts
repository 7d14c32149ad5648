// A run of stored messages attached to their entries with one write per entry, leaving
// what `isReply` leaves for each message in order.
import { handleTabBarBadge } from './totals'
import { chatType, type StoredMessage } from './modelParts'
import { conversationPeer } from './replyBody'
import { foldMessage, GetCurrentReply, insertReply, pendingEntry, writePending, type PendingEntry } from './replys'

/**
 * Entries are looked up and created in message order, so new entries get the ids they
 * would get one by one; later messages of an entry only change it in memory. Badge
 * recounts read the stored records, which the whole run already is, so one per entry
 * at the end counts the same.
 */
export async function isReplyRun(stored: readonly StoredMessage[]): Promise<void> {
  const open = new Map<string, PendingEntry>()
  let recountTotals = false
  for (const { message } of stored) {
    const action = String(message.action)
    const peer = conversationPeer(message, message.sender)
    const key = `${chatType({ action })}:${peer}`
    const known = open.get(key)
    if (known) {
      foldMessage(known, message, Number(message.receiver))
      continue
    }
    const [entry] = await GetCurrentReply(peer, action)
    if (entry) {
      const pending = pendingEntry(entry, peer, action)
      foldMessage(pending, message, Number(message.receiver))
      open.set(key, pending)
      continue
    }
    const created = await insertReply(message, peer, Number(message.receiver))
    if (created?.badge === 1) recountTotals = true
    // An entry the lookup cannot find is created again by the next message, as one by one.
    const [found] = await GetCurrentReply(peer, action)
    if (found) open.set(key, pendingEntry(found, peer, action))
  }
  for (const pending of open.values()) {
    if (await writePending(pending)) recountTotals = true
  }
  if (recountTotals) await handleTabBarBadge()
}
