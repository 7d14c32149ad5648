// What a notification about a message shows, and where a click on it leads.
import { GroupService, OfficialService, UserService, type Row } from '@/db'
import { messageText, parseTitle } from '@/messaging/model'
import type { PushMessage } from '@/net/push/frame'
import { siteinfo } from '@/shell/siteinfo'
import { store } from '@/shell/store'

export interface ConversationRoute {
  name: 'groupChat' | 'microChat'
  query: { id: string; action: string }
}

export interface ResolvedNotice {
  title: string
  body: string
  avatar: string
  route: ConversationRoute | null
  conversationId: string
}

export function avatarUrl(path: string, id: unknown): string {
  const text = id === undefined || id === null ? '' : String(id)
  return text === '' ? siteinfo.logo : siteinfo.baseUrl + path + text
}

export function conversationRoute(message: Pick<PushMessage, 'action' | 'sender'>): ConversationRoute | null {
  const query = { id: String(message.sender), action: String(message.action) }
  if (message.action === '200') return { name: 'microChat', query }
  if (['0', '3', '4'].includes(message.action)) return { name: 'groupChat', query }
  return null
}

// A failed look-up counts as "not found".
async function row(read: Promise<Row[]>): Promise<Row | undefined> {
  try {
    return (await read)[0]
  } catch {
    return undefined
  }
}

const text = (value: unknown) => (typeof value === 'string' ? value : '')

export async function resolveConversation(message: PushMessage): Promise<ResolvedNotice> {
  const body = messageText(message)
  const base = { conversationId: String(message.sender), route: conversationRoute(message) }
  switch (message.action) {
    case '2':
      return { ...base, title: '系统消息', body, avatar: siteinfo.logo, route: null }
    case '3':
    case '4': {
      const group = await row(GroupService.getTable({ id: Number(message.sender) }))
      const author = text(parseTitle(message.title).name)
      return {
        ...base,
        title: text(group?.name) || '群聊',
        body: author ? `${author}：${body}` : body,
        avatar: avatarUrl(siteinfo.avatarConst, message.extra),
      }
    }
    case '200': {
      const account = await row(OfficialService.getTable({ id: Number(message.sender) }))
      return { ...base, title: text(account?.name) || '服务号', body, avatar: avatarUrl(siteinfo.micro, message.sender) }
    }
    default: {
      const user = await row(UserService.getTable({ id: Number(message.sender) }))
      const alias = text(store.state.user.aliasMap?.[String(message.sender)]) || text(user?.alias)
      return {
        ...base,
        title: alias || text(user?.name) || text(user?.nickname) || '新消息',
        body,
        avatar: avatarUrl(siteinfo.avatarConst, message.sender),
      }
    }
  }
}

declare module '@/shell/bus' {
  interface BusEvents {
    /** A message to show as a pop-up card. */
    'new-message-popup': ResolvedNotice
  }
}
