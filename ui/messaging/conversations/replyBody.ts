// A new conversation entry built from the message that creates it.
import { DisturbService, GroupService, OfficialService, UserService, type Row } from '@/db'
import { mentionsMe, withMention } from './mentions'
import { Action, chatType, isCallAction } from './modelParts'
import { asNumber, messageTime, type ConversationType, type MessageLike } from './types'

export interface ReplyContext {
  me: number
  myName: string
  viewed: boolean
}

/** The peer of an entry: the peer's id for copies of my own sends ("109"), else as given. */
export function conversationPeer(t: MessageLike, peer: unknown, meId?: number): number {
  if (String(t.action) === Action.ownChatCopy) return asNumber(t.extra)
  if (String(t.action) === Action.ownGroupCopy) return asNumber(t.sender)
  // A one-to-one record I wrote myself (a notice, a call record) belongs with its receiver.
  if (meId !== undefined && asNumber(peer) === meId && chatType({ action: String(t.action) }) !== 'group') return asNumber(t.receiver)
  return asNumber(peer)
}

const ACTION_OF: Record<ConversationType, string> = {
  chat: Action.chat,
  group: Action.group,
  system: Action.system,
  official: Action.official,
}

/** Whether a received message counts as unread on its entry (the badge rule of new entries). */
export function countsUnread(t: MessageLike, ctx: ReplyContext, type: ConversationType): boolean {
  const action = String(t.action)
  // A record that arrives already read (history from the service) brings no badge.
  if (ctx.viewed || isCallAction(action) || Number(t.unread) === 0) return false
  if (type === 'group') return asNumber(t.extra) !== ctx.me && action !== Action.ownGroupCopy
  if (asNumber(t.sender) === ctx.me) return false
  return type !== 'chat' || action !== Action.ownChatCopy
}

async function first(rows: Promise<Row[]>): Promise<Row | undefined> {
  return (await rows)[0]
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '')
const flag = (value: unknown): number => (Number(value) === 1 ? 1 : 0)

/** `replyBody(t, peer, me)`: the entry row, not yet stored. */
export async function replyBody(t: MessageLike, peer: unknown, ctx: ReplyContext): Promise<Row> {
  const type = chatType({ action: String(t.action) }) as ConversationType
  const action = String(t.action)
  const me = action === Action.ownChatCopy ? asNumber(t.sender) : ctx.me
  const peerId = conversationPeer(t, peer)
  const time = messageTime(t)
  const unread = countsUnread(t, { ...ctx, me }, type)
  const entry: Row = {
    sender: peerId,
    receiver: me,
    type,
    action: ACTION_OF[type],
    badge: unread ? 1 : 0,
    show: 0,
    top: 0,
    remove: 0,
    symbols: '[]',
    age: 0,
    timestamp: time,
    createtime: time,
    updatetime: time,
  }
  if (type === 'chat') {
    const user = await first(UserService.getTable({ id: peerId }))
    Object.assign(entry, {
      name: text(user?.name),
      alias: text(user?.alias),
      motto: text(user?.motto),
      disturb: flag(user?.disturb),
      age: Number(t.age) || 0,
    })
  } else if (type === 'system') {
    const muted = await DisturbService.getTotals({ type: 3 })
    Object.assign(entry, { name: '系统通知', disturb: muted > 0 ? 1 : 0 })
  } else if (type === 'official') {
    const account = await first(OfficialService.getTable({ id: peerId }))
    Object.assign(entry, {
      name: text(account?.name),
      account: text(account?.account),
      greet: text(account?.greet),
      description: text(account?.description),
      webhook: text(account?.webhook),
      disturb: flag(account?.disturb),
    })
  } else {
    const group = await first(GroupService.getTable({ id: asNumber(t.sender) }))
    Object.assign(entry, {
      sender: asNumber(t.sender),
      receiver: t.receiver === undefined || t.receiver === '' ? me : asNumber(t.receiver),
      name: text(group?.name),
      notice: text(group?.notice),
      disturb: flag(group?.disturb),
      uid: Number(group?.uid ?? 0),
      state: flag(group?.state),
      age: Number(t.age) || 0,
    })
    if (unread && mentionsMe(t.content, t.title, ctx.myName)) entry.symbols = withMention('[]', asNumber(t.extra))
  }
  return entry
}
