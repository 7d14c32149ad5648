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

/** The members whose receipts a group record of mine has counted (JSON text of user ids). */
function readersOf(row: Row): number[] {
  try {
    const parsed: unknown = JSON.parse(String(row.readers ?? '[]'))
    return Array.isArray(parsed) ? parsed.map(Number) : []
  } catch {
    return []
  }
}

/**
 * Group receipts from `reader`: each id read once more, but each reader counts once however often
 * their receipt comes (it is replayed from the offline list at the next start, and every window
 * receives it); the first receipt starts the burn countdown. Returns the records that changed.
 */
export function setReadCount(messageIds: readonly (number | string)[], time: number, reader?: number): Promise<Row[]> {
  const run = receipts.then(() => countReaders(messageIds, time, reader))
  receipts = run.catch(() => undefined)
  return run
}

// Receipts of two members often arrive together: each reads and then writes the readers, so they
// are counted one after the other, or one would overwrite the other.
let receipts: Promise<unknown> = Promise.resolve()

async function countReaders(messageIds: readonly (number | string)[], time: number, reader?: number): Promise<Row[]> {
  const ids = messageIds.map(Number).filter((id) => !Number.isNaN(id))
  if (ids.length === 0) return []
  const rows = await MessageService.getTable({ messageId: { in: ids } })
  const changed: Row[] = []
  for (const row of rows) {
    const readers = readersOf(row)
    if (reader !== undefined && readers.includes(reader)) continue
    const count = Number(row.readCount) || 0
    const changes: Row = { unread: 0, readCount: count + 1 }
    if (reader !== undefined) changes.readers = JSON.stringify([...readers, reader])
    if (count === 0) changes.ageBegineTime = time
    await MessageService.editData(row.id as number, changes)
    changed.push(row)
  }
  return changed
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
