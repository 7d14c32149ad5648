// Moment notices as stored records, and the badge they put on the menu entry.
import { MomentRecordService, type Row } from '@/db'
import type { MomentMessage } from '@/push/moment'
import { slots, type MenuBadge } from '@/shell/slots'

export type MomentRecord = MomentMessage & { uid?: number }

export function storeRecord(record: MomentRecord): Promise<Row[]> {
  return MomentRecordService.insert([
    { ...record, sender: String(record.sender), receiver: String(record.receiver), format: String(record.format) },
  ])
}

/** Unread notices about my moments and comments ("消息"), newest first. */
export async function unreadAboutMe(): Promise<Row[]> {
  const rows = await MomentRecordService.getTable({ unread: 1, isMe: 1 })
  return rows.sort((a, b) => Number(b.timestamp) - Number(a.timestamp))
}

/** The menu entry's badge: the count of unread notices about me, else a dot for any other unread one. */
export function badgeOf(unread: readonly Row[]): MenuBadge {
  const count = unread.filter((r) => r.isMe === 1).length
  return { count, dot: count === 0 && unread.length > 0 }
}

export async function refreshBadge(): Promise<void> {
  slots.fzoneBadge = badgeOf(await MomentRecordService.getTable({ unread: 1 }))
}

/** Other notices than those about me are read once the moments are looked at. */
export async function markOthersRead(): Promise<number> {
  return MomentRecordService.editDatas({ unread: 1, isMe: { in: [0, 2] } }, { unread: 0 })
}

export async function markAboutMeRead(): Promise<number> {
  return MomentRecordService.editDatas({ unread: 1, isMe: 1 }, { unread: 0 })
}

/** The "502" notice of a comment that was deleted since. */
export function forgetCommentNotice(commentId: number): Promise<number> {
  return MomentRecordService.delDataByIds({ action: '502', content: String(commentId) })
}
