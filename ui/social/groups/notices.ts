// Notices that group changes leave in the group chat, and what they do to its entry.
import { editReply, isReply, type StoredNotice } from '@/messaging/conversations'
import { buildNotice, currentViewer, storeNotice, type MessageRecord } from '@/messaging/model'
import { ReplyService, type Row } from '@/db'
import type { PushMessage } from '@/net/push/frame'

const me = () => currentViewer().id

/** The group's conversation entry of the signed-in user. */
const groupEntryWhere = (groupId: number) => ({ sender: groupId, type: 'group', receiver: me() })

/** The group's conversation entry on this device, when it has one. */
export async function groupEntry(groupId: number): Promise<Row | null> {
  const [entry] = await ReplyService.getTable(groupEntryWhere(groupId))
  return entry ?? null
}

/** Changes the group's conversation entry, when it has one. */
export function editGroupEntry(groupId: number, changes: Row): Promise<number> {
  return editReply(groupEntryWhere(groupId), changes)
}

const pointer = (record: MessageRecord): StoredNotice => ({ messageId: Number(record.messageId), timestamp: Number(record.timestamp) })

/** A notice of my own change: read already, written as mine. */
export async function storeOwnNotice(groupId: number, action: string, content: string): Promise<StoredNotice> {
  const notice = buildNotice({ action, sender: groupId, receiver: me(), extra: me(), content, actorName: currentViewer().name, unread: 0 })
  const { record } = await storeNotice(notice, 1)
  return pointer(record)
}

/**
 * A notice of someone else's change, dated when the change happened (one read from the offline
 * list stays before the messages written after it). Its service id keeps two notices of one
 * millisecond apart; group notices add to the entry's badge themselves, so the record is stored read.
 */
export async function storeReceivedNotice(
  message: PushMessage,
  content: string,
  actorId: number,
  actorName: string,
  unread = 0,
): Promise<StoredNotice> {
  const notice = {
    ...buildNotice({
      action: message.action,
      sender: Number(message.sender),
      receiver: me(),
      extra: actorId,
      content,
      actorName,
      unread,
      time: Number(message.timestamp) || undefined,
    }),
    id: message.id,
  }
  const { record } = await storeNotice(notice)
  return pointer(record)
}

/** The group's entry shows the notice last. */
export function pointEntryAt(groupId: number, notice: StoredNotice): Promise<number> {
  return editGroupEntry(groupId, { messageId: notice.messageId, updatetime: notice.timestamp })
}

/** Creates the group's entry (or revives it) from a stored notice. */
export function attachToEntry(groupId: number, action: string, notice: StoredNotice, actorId: number, unread: 0 | 1): Promise<void> {
  const record = {
    action,
    sender: groupId,
    receiver: me(),
    extra: actorId,
    unread,
    messageId: notice.messageId,
    id: notice.messageId,
    timestamp: notice.timestamp,
    createtime: notice.timestamp,
    content: '',
  }
  return isReply(record, groupId)
}
