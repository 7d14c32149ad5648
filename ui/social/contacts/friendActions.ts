// What the user does to a friendship: find someone by telephone, ask, end it, name them, open a chat.
import { conversationWhere, deleteReply, openConversationWith } from '@/messaging/conversations'
import { Action } from '@/messaging/model/codes'
import { MessageService, updateReply, type Row } from '@/db'
import { findUser as findByTelephone } from '@/net/api/account'
import { applyFriend, deleteFriend, setFriendAlias } from '@/net/api/friends'
import { bus } from '@/shell/bus'
import { toast } from '@/shell/feedback'
import { rememberAlias } from './aliases'
import { loadFriendList, removeFriendLocally } from './friendBook'
import { COUNTRY_PREFIX } from './names'
import { me, myTelephone } from './session'

/** Search by telephone: the found user, or null after telling the user why not. */
export async function searchByTelephone(input: string): Promise<Row | null> {
  const telephone = COUNTRY_PREFIX + input.trim()
  if (telephone === myTelephone()) {
    toast('error', '不能添加自己哟~!')
    return null
  }
  const answer = await findByTelephone(telephone)
  if (answer.code === 200 && answer.data) return answer.data
  toast('error', answer.message || '该用户不存在')
  return null
}

export const greetingOf = (myName: string) => `我是${myName}`

export interface RequestPlace {
  /** The address book, the inbox and the card refuse an empty text; the detail page and chat settings send it. */
  requireText: boolean
  successText: '已经发送好友请求' | '已发送好友请求'
}

export const FROM_BOOK: RequestPlace = { requireText: true, successText: '已经发送好友请求' }
export const FROM_DETAIL: RequestPlace = { requireText: false, successText: '已发送好友请求' }

/** Sends a friend request; true when the service took it (the form then closes). */
export async function sendFriendRequest(id: number, text: string, place: RequestPlace): Promise<boolean> {
  if (place.requireText && !text.trim()) {
    toast('error', '请填写验证信息~!')
    return false
  }
  const answer = await applyFriend(id, text)
  if (answer.code !== 200) {
    toast('error', answer.message || '发送失败')
    return false
  }
  toast('success', place.successText)
  return true
}

/**
 * "删除好友": the friendship ends locally whatever the service answers; only a lost connection
 * (the request throws) leaves everything as it was.
 */
export async function endFriendship(id: number): Promise<void> {
  await deleteFriend(id)
  await removeFriendLocally(id)
  await deleteReply(id, Action.chat)
  await MessageService.delDataByIds(conversationWhere(id, Action.chat, me()))
  await updateReply()
  await loadFriendList()
  bus.emit('RefreshBook', { id })
}

/** Sets my alias for a friend; stored only when the service took it. */
export async function setAlias(id: number, alias: string): Promise<boolean> {
  const answer = await setFriendAlias(id, alias)
  if (answer.code !== 200) {
    toast('error', answer.message || '设置备注失败')
    return false
  }
  await rememberAlias(id, alias)
  bus.emit('RefreshBook', { id })
  return true
}

/** "发消息": the conversation exists before the chat page shows. */
export function chatWith(id: number): Promise<void> {
  return openConversationWith(id)
}
