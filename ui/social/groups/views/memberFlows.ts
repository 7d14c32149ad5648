// The confirmations in front of the group actions, shared by the group page and the chat settings.
import type { Row } from '@/db'
import { openUserCard } from '@/messaging/views'
import { confirmDialog, toast } from '@/shell/feedback'
import { dissolveGroup, leaveGroup, removeMembers, transferGroup, type Picked } from '../actions'

const NOTE = '提示'

/** "删除": the owner confirms, naming the first picked member. */
export async function confirmRemoval(groupId: number, picked: readonly Picked[]): Promise<boolean> {
  const first = picked[0]
  if (!first) return removeMembers(groupId, picked)
  const sure = await confirmDialog({ title: NOTE, message: `确定将${first.name}等人移除群聊吗?`, confirmText: '移除' })
  return sure && removeMembers(groupId, picked)
}

export async function confirmLeave(groupId: number): Promise<boolean> {
  const sure = await confirmDialog({ title: NOTE, message: '确认退出群聊吗？退出后将不再接收群消息！', confirmText: '退出' })
  return sure && leaveGroup(groupId)
}

export async function confirmDissolve(groupId: number): Promise<boolean> {
  const sure = await confirmDialog({ title: NOTE, message: '确认解散群组吗？解散后将无法找回！', confirmText: '解散' })
  return sure && dissolveGroup(groupId)
}

/** The owner hands the group to another member; never to himself. */
export const mayTransfer = (owner: boolean, me: number, uid: number): boolean => owner && uid !== me

export const PROCESSING = '正在处理中，请稍候...'

/** What "转让群" on a member's card does; the chat settings say first that it is under way. */
export function transferTo(groupId: number, member: Picked, shown: string, fromSettings: boolean): () => Promise<boolean> {
  return async () => {
    if (fromSettings) toast('info', PROCESSING, 1000)
    const sure = await confirmDialog({ title: NOTE, message: `确定将群组转让给${shown}?`, confirmText: '转让' })
    return sure && transferGroup(groupId, member)
  }
}

export interface CardContext {
  groupId: number
  owner: boolean
  me: number
  fromSettings: boolean
}

/** A member's card at the click, offering "转让群" when I own the group. */
export function openMemberCard(member: Row, shown: string, event: MouseEvent, context: CardContext): void {
  const uid = Number(member.uid)
  const picked = { id: uid, name: String(member.name || shown) }
  openUserCard({
    userId: uid,
    x: event.clientX,
    y: event.clientY,
    ...(mayTransfer(context.owner, context.me, uid) ? { transfer: transferTo(context.groupId, picked, shown, context.fromSettings) } : {}),
  })
}
