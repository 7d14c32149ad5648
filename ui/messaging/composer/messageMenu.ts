// The message context menu: which items a record offers, and the server-side ones (recall, collect).
import { updateReply, type Row } from '@/db'
import { chatType, Format, isCallAction, isMe, recallActionFor, updateRecall } from '@/messaging/model'
import { revokeMessage, type ChatAction } from '@/net/api/messages'
import { copyToNotes } from '@/net/api/notes'
import { bus } from '@/shell/bus'
import { landed, type Landed } from '@/shell/features'
import { toast } from '@/shell/feedback'

export type MenuItem = '复制' | '删除' | '转发' | '引用' | '撤回' | '收藏'

export const RECALL_WINDOW_MS = 5 * 60 * 1000
const NOT_COLLECTABLE: ReadonlySet<number> = new Set([Format.voice, Format.userCard, Format.sticker, Format.officialCard])

/** Items in menu order; none for system notices. "收藏" once favorites have landed. */
export function menuItems(record: Row, me: number, now: number, isLanded: Landed = landed): MenuItem[] {
  if (chatType({ action: String(record.action) }) === 'system') return []
  const format = Number(record.format)
  const failed = Number(record.fail) === 1
  const below900 = !isCallAction(record.action)
  const items: MenuItem[] = []
  if (format === Format.text) items.push('复制')
  items.push('删除', '转发')
  if (!failed && below900) items.push('引用')
  if (isMe(record, me) && !failed && now - Number(record.timestamp) < RECALL_WINDOW_MS) items.push('撤回')
  if (isLanded('favorites') && !NOT_COLLECTABLE.has(format) && below900) items.push('收藏')
  return items
}

/** Recalls my message on the service, then turns the local record into a recall note. */
export async function recallMessage(record: Row, chatid: string, action: ChatAction): Promise<boolean> {
  const answer = await revokeMessage(record.messageId as number, action)
  if (Number(answer.code) !== 200) return false
  await updateRecall(record.messageId as number, recallActionFor(action), {
    content: String(record.content),
    format: Number(record.format),
  })
  bus.emit('updateMessageList', { id: Number(record.id), chatid, reset: 2 })
  await updateReply()
  return true
}

/** Copies the record into my notes, credited to its author. */
export async function collectMessage(record: Row, authorName: string): Promise<boolean> {
  const answer = await copyToNotes({
    format: Number(record.format),
    content: String(record.content),
    extra: JSON.stringify({ subtitle: authorName }),
  })
  if (Number(answer.code) !== 200) return false
  toast('success', '收藏成功')
  return true
}
