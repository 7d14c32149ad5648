// How one server history item is shown: its avatar, its author and how its content renders.
import type { Row } from '@/db'
import { Action, emojToHtml, Format } from '@/messaging/model'
import { officialAvatarUrl, robotAvatarUrl, userAvatarUrl } from '@/messaging/views'
import { siteinfo } from '@/shell/siteinfo'

/** A record of GET "/message/lookup/p2p" or "/message/lookup/group"; fields may arrive as text. */
export type HistoryItem = Record<string, unknown>

export const LEFT_GROUP = '[成员已离群]'

export interface AuthorContext {
  hisType: 'chat' | 'group'
  me: { id: number; name?: unknown; alias?: unknown }
  /** One-to-one: the peer's `Users` row. */
  peer: Row | null
  /** Groups: the group's `Members` and `GroupRobots` rows. */
  members: readonly Row[]
  robots: readonly Row[]
  /** User id → my alias for that user. */
  aliasMap: Readonly<Record<string, string>>
}

const same = (a: unknown, b: unknown) => a !== undefined && a !== null && a !== '' && String(a) === String(b)

export function historyAvatar(item: HistoryItem, me: number): string {
  switch (String(item.action)) {
    case Action.group:
      return userAvatarUrl(item.extra)
    case Action.system:
      return siteinfo.logo
    case Action.official:
      return same(item.extra, me) ? userAvatarUrl(item.extra) : officialAvatarUrl(item.sender)
    case Action.robot:
      return robotAvatarUrl(item.extra)
    default:
      return userAvatarUrl(item.sender)
  }
}

export function historyAuthor(item: HistoryItem, ctx: AuthorContext): string {
  if (ctx.hisType === 'chat') {
    const who = same(item.extra, ctx.me.id) ? ctx.me : ctx.peer
    return String(who?.alias || who?.name || '')
  }
  if (String(item.action) === Action.robot) {
    const robot = ctx.robots.find((r) => same(r.id, item.extra))
    return robot?.name ? String(robot.name) : LEFT_GROUP
  }
  const member = ctx.members.find((m) => same(m.uid, item.extra))
  return String(ctx.aliasMap[String(item.extra)] || member?.alias || member?.name || LEFT_GROUP)
}

// Formats shown with the chat page's content views.
const VIEW_FORMATS: ReadonlySet<number> = new Set([
  Format.image,
  Format.voice,
  Format.video,
  Format.file,
  Format.location,
  Format.userCard,
  Format.sticker,
  Format.officialCard,
  Format.link,
])

export type ContentKind = 'markdown' | 'view' | 'html'

export function contentKind(item: HistoryItem): ContentKind {
  const format = Number(item.format)
  if (format === Format.text && String(item.action) === Action.robot) return 'markdown'
  return VIEW_FORMATS.has(format) ? 'view' : 'html'
}

/** Robot text for the Markdown renderer: its "<br/>" become line breaks. */
export function robotMarkdown(item: HistoryItem): string {
  return String(item.content ?? '')
    .split('<br/>')
    .join('\n')
}

const removeAll = (text: string, parts: readonly string[]) => parts.reduce((t, part) => t.split(part).join(''), text)

/** HTML of content that no view renders (sanitised by the caller). */
export function contentHtml(item: HistoryItem): string {
  const content = String(item.content ?? '')
  const action = String(item.action)
  if (action === Action.peerRead || action === Action.system) return content
  if (action === Action.robot) return removeAll(content, ['<br/>', '<br>']).split('<div').join('<span')
  const faces = emojToHtml(content, 24).split('class="chat-face"').join('class="face" width="24"')
  return removeAll(faces, ['<br/>', '<br>', '<div>', '</div>'])
}
