// Read state of stored records: what is unread in a conversation and marking it read.
import { MessageService, type Condition, type Row } from '@/db'
import { me } from './current'
import { chatType } from './modelParts'

/** Unread records I received in the conversation with `peer` (group: written by others). */
export function unreadReceivedWhere(peer: number, action: string | number, uid = me()): Condition {
  const type = chatType({ action: String(action) })
  if (type === 'group') return { type, sender: Number(peer), extra: { '!=': uid }, unread: 1 }
  return { type, sender: Number(peer), receiver: uid, unread: 1 }
}

/** `updateUnRead`: records with these server ids become read, their burn countdown starting at `time`. */
export async function updateUnRead(messageIds: readonly (number | string)[], time = 0): Promise<number> {
  const ids = messageIds.map(Number).filter((id) => !Number.isNaN(id))
  if (ids.length === 0) return 0
  return MessageService.editDatas({ messageId: { in: ids } }, { unread: 0, ageBegineTime: time })
}

/**
 * `updateUnReads`: these stored records become read. Named by their local ids, not by a range of
 * them: records stored concurrently get local ids out of time order, so a range around the records
 * shown would also take records that were neither shown nor receipted.
 */
export async function updateUnReads(records: readonly Row[], time = 0): Promise<number> {
  const ids = records.map((r) => Number(r.id)).filter((id) => !Number.isNaN(id))
  if (ids.length === 0) return 0
  return MessageService.editDatas({ id: { in: ids } }, { unread: 0, ageBegineTime: time })
}

export function GetUnreadMessageList(peer: number, action: string | number): Promise<Row[]> {
  return MessageService.getTable(unreadReceivedWhere(peer, action))
}

/** Group receipts: each id read once more; the first receipt starts the burn countdown. */
export async function setReadCount(messageIds: readonly (number | string)[], time: number): Promise<void> {
  const ids = messageIds.map(Number).filter((id) => !Number.isNaN(id))
  if (ids.length === 0) return
  const rows = await MessageService.getTable({ messageId: { in: ids } })
  for (const row of rows) {
    const count = Number(row.readCount) || 0
    const changes: Row = { unread: 0, readCount: count + 1 }
    if (count === 0) changes.ageBegineTime = time
    await MessageService.editData(row.id as number, changes)
  }
}

/**
 * Marks these records read where they are still unread, each in its own transaction, and
 * returns those this window marked. Windows of one user share the records: only the one
 * that marks a record sends its receipt, so a receipt goes out once.
 */
export async function claimUnread(records: readonly Row[], time: number): Promise<Row[]> {
  const marked = await Promise.all(
    records.map((r) => MessageService.editDatas({ id: Number(r.id), unread: 1 }, { unread: 0, ageBegineTime: time })),
  )
  return records.filter((_, i) => marked[i] > 0)
}
