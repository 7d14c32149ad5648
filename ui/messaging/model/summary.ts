// Who wrote a message, and its one-line text for notifications.
import { chatType } from './chatType'
import { stripHtml } from './html'
import { currentViewer } from './session'
import { parseContent } from './title'
import type { ChatType } from './types'

interface Authored {
  type?: string
  action?: number | string
  sender?: number | string
  extra?: number | string | null
}

/** One-to-one and official: I sent it; group: I wrote it; never for system notices. */
export function isMe(record: Authored, me: number = currentViewer().id): boolean {
  const type = (record.type as ChatType | undefined) ?? chatType(record)
  if (type === 'chat' || type === 'official') return Number(record.sender) === me
  if (type === 'group') return record.extra !== '' && record.extra != null && Number(record.extra) === me
  return false
}

const FORMAT_TEXTS: Record<number, string> = {
  1: '[图片]',
  2: '[语音]',
  3: '[视频]',
  4: '[文件]',
  5: '[位置]',
  6: '[链接]',
  7: '[链接]',
  14: '[名片]',
  15: '[表情]',
  18: '[服务号名片]',
}

const NOTIFICATION_LENGTH = 120

function jsonText(content: Record<string, unknown>): unknown {
  const banner = content.banner as Record<string, unknown> | null | undefined
  for (const value of [content.text, content.title, content.name, banner?.title]) if (value != null) return value
  return undefined
}

/** Plain summary of a message for notifications, at most 120 characters. */
export function messageText(record: { format?: number | string; content?: unknown }): string {
  const fixed = FORMAT_TEXTS[Number(record.format)]
  if (fixed) return fixed
  const raw = record.content == null ? '' : String(record.content)
  const parsed = parseContent(raw)
  const picked = parsed ? jsonText(parsed) : undefined
  const text = stripHtml(picked === undefined ? raw : String(picked))
  return [...text].slice(0, NOTIFICATION_LENGTH).join('') || '[新消息]'
}
