// Conversation entries (`Replys`): creation, updates and the per-entry badge.
import { countUnreadMessages, ReplyService, updateReply, type Row, type Where } from '@/db'
import { currentRoute, me, myName } from './current'
import { mentionsMe, withMention } from './mentions'
import { chatType, isGroupAction, OWN_COPY_ACTIONS } from './modelParts'
import { unreadReceivedWhere } from './readState'
import { conversationPeer, replyBody } from './replyBody'
import { handleTabBarBadge } from './totals'
import { asNumber, messageTime, serverId, type MessageLike, type ReplyEntry } from './types'
import { isViewed } from './viewed'

/** Entries with me as receiver for this peer and conversation kind, joined with their last message. */
export async function GetCurrentReply(peerId: number | string, action: number | string): Promise<ReplyEntry[]> {
  const type = chatType({ action: String(action) })
  return (await ReplyService.getListWithMsg({ receiver: me(), sender: Number(peerId), type })) as ReplyEntry[]
}

/** Stores a new entry for `message`, its last-message pointer set; the totals are left to the caller. */
export async function insertReply(message: MessageLike, peerId: unknown, meId = me()): Promise<Row | null> {
  const viewed = isViewed(message, currentRoute())
  const entry = await replyBody(message, peerId, { me: meId, myName: myName(), viewed })
  entry.messageId = serverId(message)
  const [stored] = await ReplyService.insert([entry])
  return stored ?? null
}

/** `createReply`: stores a new entry for `message`, then recounts the totals when it starts with a badge. */
export async function createReply(message: MessageLike, peerId: unknown, meId = me()): Promise<Row | null> {
  const stored = await insertReply(message, peerId, meId)
  if (stored && stored.badge === 1) await handleTabBarBadge()
  return stored
}

/** `updateReplyTime`: the entry's time and preview follow the message. */
export async function updateReplyTime(message: MessageLike, entryId: number): Promise<void> {
  await ReplyService.editData(entryId, { updatetime: messageTime(message), messageId: serverId(message) })
}

/** The entry's badge becomes the number of unread records I received there; the totals are left to the caller. */
export async function recountReplyBadge(entryId: number, peerId: number | string, action: number | string): Promise<number> {
  const badge = await countUnreadMessages(unreadReceivedWhere(Number(peerId), action))
  await ReplyService.editData(entryId, { badge })
  return badge
}

/** `setReplyBadge`: recounts the entry's badge, then the totals. */
export async function setReplyBadge(entryId: number, peerId: number | string, action: number | string): Promise<number> {
  const badge = await recountReplyBadge(entryId, peerId, action)
  await handleTabBarBadge()
  return badge
}

function fromMe(t: MessageLike, uid: number): boolean {
  return chatType({ action: String(t.action) }) === 'group' ? asNumber(t.extra) === uid : asNumber(t.sender) === uid
}

/** What the messages attached so far do to an existing entry, kept in memory until written once. */
export interface PendingEntry {
  id: number
  peer: number
  action: string
  symbols: unknown
  removed: boolean
  recount: boolean
  /** Time of the message the entry points at. */
  latest: number
  changes: Row
}

export function pendingEntry(entry: ReplyEntry, peer: number, action: string): PendingEntry {
  return {
    id: entry.id,
    peer,
    action,
    symbols: entry.symbols,
    removed: Number(entry.remove) === 1,
    recount: false,
    latest: Number(entry.updatetime) || 0,
    changes: {},
  }
}

/** Adds one message to the entry: badge recount, mention marker, revival and last-message pointer. */
export function foldMessage(pending: PendingEntry, message: MessageLike, meId: number): void {
  const action = String(message.action)
  const viewed = isViewed(message, currentRoute(), true)
  if (!viewed && !fromMe(message, meId) && !OWN_COPY_ACTIONS.includes(action)) {
    pending.recount = true
    if (isGroupAction(action) && mentionsMe(message.content, message.title, myName())) {
      pending.symbols = withMention(pending.symbols, asNumber(message.extra))
      pending.changes.symbols = pending.symbols
    }
  }
  if (pending.removed) {
    pending.removed = false
    pending.changes.remove = 0
  }
  // Push frames are handled concurrently: a message handled after a newer one does not take
  // the entry's time and preview back.
  const time = messageTime(message)
  if (time < pending.latest) return
  pending.latest = time
  pending.changes.updatetime = time
  pending.changes.messageId = serverId(message)
}

/** Writes the entry's changes at once; returns whether its badge was recounted (the totals then need a recount). */
export async function writePending(pending: PendingEntry): Promise<boolean> {
  const { updatetime, messageId, ...changes } = pending.changes
  if (pending.recount) changes.badge = await countUnreadMessages(unreadReceivedWhere(pending.peer, pending.action))
  if (Object.keys(changes).length) await ReplyService.editData(pending.id, changes)
  // Time and preview move only forward, checked where they are written: another message of the
  // entry may have been written since it was read.
  if (updatetime !== undefined) {
    await ReplyService.editDatas({ id: pending.id, updatetime: { '<=': updatetime as number } }, { updatetime, messageId })
  }
  return pending.recount
}

/** `isReply`: creates or updates the entry of a message. The caller then reloads the list. */
export async function isReply(message: MessageLike, peerId: unknown, meId = me()): Promise<void> {
  const action = String(message.action)
  const peer = conversationPeer(message, peerId, meId)
  let [entry] = await GetCurrentReply(peer, action)
  if (!entry) {
    if (await createReply(message, peer, meId)) return
    // Another message of this new conversation created the entry since the look-up: this one updates it.
    ;[entry] = await GetCurrentReply(peer, action)
    if (!entry) return
  }
  const pending = pendingEntry(entry, peer, action)
  foldMessage(pending, message, meId)
  if (await writePending(pending)) await handleTabBarBadge()
}

export function setTop(peerId: number, type: string, top: 0 | 1): Promise<number> {
  return ReplyService.setCulnumTop({ sender: Number(peerId), type, receiver: me() }, top)
}

export function deleteReply(peerId: number, action: number | string): Promise<number> {
  return ReplyService.delDataByIds({ sender: Number(peerId), type: chatType({ action: String(action) }), receiver: me() })
}

export function setReplyRmove(where: Where): Promise<number> {
  return ReplyService.editDatas(where, { remove: 1 })
}

export function editReply(where: Where, values: Row): Promise<number> {
  return ReplyService.editDatas(where, values)
}

/** `symbols` of an entry without mention markers. */
export const NO_MENTIONS = '[]'

export function setReplySymbols(entryId: number): Promise<number> {
  return ReplyService.editData(entryId, { symbols: NO_MENTIONS })
}

/** Pins or unpins an entry, then reloads the list. */
export async function pinConversation(peerId: number, type: string, top: boolean): Promise<void> {
  await setTop(peerId, type, top ? 1 : 0)
  await updateReply()
}
