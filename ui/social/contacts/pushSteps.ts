// Push events that change friendships and profiles: "103"–"107".
import { applyEntryEffect, editReply } from '@/messaging/conversations'
import { handleMessage } from '@/messaging/model'
import { updateReply } from '@/db'
import type { PushMessage } from '@/net/push/frame'
import { registerEventStep } from '@/push/handlers'
import { bus } from '@/shell/bus'
import { addFriendLocally, loadFriendList, removeFriendLocally, updateProfile } from './friendBook'
import { receiveRequest } from './requests'
import { me } from './session'
import { fetchUser } from './users'

export const ACCEPTED_TEXT = '我通过了你的朋友验证请求，现在我们可以开始聊天了'

/** "103" new name, "104" new motto: every stored copy of the user and their conversation entry follow. */
async function onProfileChanged(message: PushMessage): Promise<void> {
  const id = Number(message.sender)
  const field = message.action === '103' ? 'name' : 'motto'
  const user = await fetchUser(id)
  const changes: { name?: string; motto?: string } = user ? { name: String(user.name ?? ''), motto: String(user.motto ?? '') } : {}
  changes[field] = message.content
  await updateProfile(id, changes)
  if (changes.name !== undefined) {
    await editReply({ sender: id, type: 'chat', receiver: me() }, { name: changes.name })
    await updateReply()
    // An open chat with the user re-reads its header.
    bus.emit('updateReply', { chatid: id })
  }
  await loadFriendList()
  bus.emit('RefreshBook', { id })
  bus.emit('refreshUser', { id })
}

/** "106": my request was accepted; the note arrives as the new friend's message. */
async function onRequestAccepted(message: PushMessage): Promise<void> {
  const id = Number(message.sender)
  const user = (await fetchUser(id)) ?? { id, name: '' }
  await addFriendLocally(user)
  await handleMessage({ ...message, content: ACCEPTED_TEXT, format: 0 })
  await loadFriendList()
  bus.emit('RefreshBook', { id })
}

/** "107": the other side ended the friendship; their conversation is hidden. */
async function onFriendshipEnded(message: PushMessage): Promise<void> {
  const id = Number(message.sender)
  await removeFriendLocally(id)
  await applyEntryEffect({ action: '107', target: id })
  await loadFriendList()
  bus.emit('RefreshBook', { id })
}

export function registerContactSteps(): () => void {
  const removals = [
    registerEventStep(['103', '104'], onProfileChanged),
    registerEventStep(['105'], receiveRequest),
    registerEventStep(['106'], onRequestAccepted),
    registerEventStep(['107'], onFriendshipEnded),
  ]
  return () => removals.forEach((remove) => remove())
}
