// Following, entering and leaving an official account.
import { updateReply } from '@/db'
import { deleteReply, isReply } from '@/messaging/conversations'
import { currentViewer, storeClientRecord } from '@/messaging/model'
import { deleteMessage } from '@/messaging/model'
import { followMicroServer, unfollowMicroServer } from '@/net/api/micro'
import type { MicroServer } from '@/net/types'
import { loadFollowedList, removeFollowed, storeFollowed } from './accounts'

export const OFFICIAL_ACTION = '200'

/** Follows the account: stored here, its greeting arrives as its first message. */
export async function follow(account: MicroServer, now = Date.now()): Promise<void> {
  const id = Number(account.id)
  // The answer is not examined: the account is kept either way, as its next message would be.
  await followMicroServer(id).catch((e: unknown) => console.error('关注失败', e))
  await storeFollowed(account)
  await storeClientRecord(
    {
      id: now,
      action: OFFICIAL_ACTION,
      sender: id,
      receiver: currentViewer().id,
      extra: id,
      content: String(account.greet ?? ''),
      format: 0,
      title: '',
      timestamp: now,
      createTime: now,
    },
    0,
  )
  await updateReply()
  await loadFollowedList()
}

/** Stops following: the account, its conversation and every message of it go. */
export async function unfollow(id: number): Promise<void> {
  await unfollowMicroServer(id).catch((e: unknown) => console.error('取消关注失败', e))
  await removeFollowed(id)
  await deleteReply(id, OFFICIAL_ACTION)
  await deleteMessage(id, OFFICIAL_ACTION)
  await updateReply()
  await loadFollowedList()
}

/** Makes sure the account's conversation exists (badge 0) before its chat opens. */
export async function openAccountConversation(id: number, now = Date.now()): Promise<void> {
  const uid = currentViewer().id
  const opening = {
    action: OFFICIAL_ACTION,
    sender: id,
    receiver: uid,
    type: 'official',
    unread: 0,
    isLocal: 1,
    messageId: -1,
    id: -1,
    content: '',
    timestamp: now,
    createtime: now,
  }
  await isReply(opening, id, uid)
  await updateReply()
}
