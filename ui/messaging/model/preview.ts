// The HTML preview of a conversation's last message (also used for cited messages).
import { Action, Format, isCallRecordAction, isRecallAction } from './codes'
import { emojToHtml } from './emoji'
import { escapeHtml } from './html'
import { currentViewer, type Viewer } from './session'
import { parseContent, parseTitle } from './title'

/** A conversation entry joined with its last message; clashing message columns carry the prefix "Messages". */
export interface PreviewEntry {
  type?: string
  sender?: number | string
  name?: string
  badge?: number
  Messagesname?: string
  Messagesaction?: number | string
  action?: number | string
  extra?: number | string | null
  title?: string | null
  content?: string | null
  format?: number | string
  callTime?: string
  [field: string]: unknown
}

const NOTHING_YET = '说点什么吧'
const RECALLED = '撤回了一条消息'

const removeAll = (text: string, parts: string[]) => parts.reduce((t, part) => t.split(part).join(''), text)
const spanAll = (text: string) => text.split('<div').join('<span').split('</div>').join('</span>')
// Names, titles, file names and addresses are plain text, never markup.
const plain = (value: unknown) => escapeHtml(String(value ?? ''))

function speaker(e: PreviewEntry, viewer: Viewer): string {
  const author = e.Messagesname || e.name
  if (author === viewer.name) return '您'
  if (e.type === 'group') {
    return (
      (e.extra != null && e.extra !== '' ? viewer.aliasMap[String(e.extra)] : undefined) ||
      parseTitle(e.title).name ||
      e.Messagesname ||
      e.name ||
      ''
    )
  }
  return viewer.aliasMap[String(e.sender)] || e.Messagesname || e.name || ''
}

/** The texts with and without unread messages; equal when a format has one text. */
function byFormat(e: PreviewEntry, P: string, K: string, content: Record<string, unknown>): [string, string] | null {
  const one = (text: string): [string, string] => [P + text, text]
  switch (Number(e.format)) {
    case Format.file:
      return [`${P}${K}：[文件]`, `${K}：[文件]&nbsp;&nbsp;${plain(content.name)}`]
    case Format.image:
      return one(`${K}：[图片]`)
    case Format.voice:
      return one(`${K}：[语音]`)
    case Format.video:
      return one(`${K}：[视频]`)
    case Format.sticker:
      return one(`${K}：[${plain(content.name)}]`)
    case Format.location:
      return [`${P}${K}[位置]`, `${K}：[位置]&nbsp;&nbsp;${plain(content.address)}`]
    case Format.link:
      return one(plain(content.title))
    case Format.articles:
      return one(plain((content.banner as Record<string, unknown> | undefined)?.title))
    case Format.userCard:
      return one(`${K}：[名片]`)
    case Format.officialCard:
      return one(`${K}：[服务号名片]`)
    default:
      return null
  }
}

function callRecord(e: PreviewEntry, P: string, K: string, content: Record<string, unknown> | null): [string, string] | null {
  const detail = plain(e.callTime || content?.text)
  switch (content?.type) {
    case 'voice':
    case 'voiced':
      return [`${P}[${K}]：[语音通话]`, `${K}：[语音通话]&nbsp;&nbsp;${detail}`]
    case 'video':
    case 'videod':
      return [`${P}${K}：[视频通话]`, `${K}：[视频通话]&nbsp;&nbsp;${detail}`]
    default:
      return null
  }
}

export function lastMessage(e: PreviewEntry, viewer: Viewer = currentViewer()): string {
  const N = Number(e.badge) || 0
  const P = N > 0 ? `[${N}条]` : ''
  const K = plain(speaker(e, viewer))
  const action = String(Number(e.Messagesaction ?? e.action))
  const content = e.content
  if (!content || action === Action.groupJoined) return NOTHING_YET
  if (action === Action.peerRead || action === Action.system || action === Action.memberLeft) {
    return content.replace('<br/>', '').replace('<br>', '').replace('<div', '<span').replace('</div>', '</span>')
  }
  if (action === Action.robot) return `${P}${K}：&nbsp;&nbsp;${spanAll(removeAll(content, ['<br/>', '<br>']))}`
  if (isRecallAction(action)) return `${P}${K}：&nbsp;&nbsp;${RECALLED}`
  const pick = ([unread, read]: [string, string]) => (N > 0 ? unread : read)
  const parsed = parseContent(content)
  const formatted = byFormat(e, P, K, parsed ?? {})
  if (formatted) return pick(formatted)
  if (isCallRecordAction(action)) {
    const call = callRecord(e, P, K, parsed)
    if (call) return pick(call)
  }
  if (N > 0) return `${P}${K}：${emojToHtml(removeAll(content, ['<br/>', '<br>']), 16)}`
  return `${K}：${removeAll(emojToHtml(content, 16), ['<br/>', '<br>', '<div>', '</div>'])}`
}
