// Friend requests: the inbox rows ("新的朋友"), their unread badge and accepting one.
import { NewsService, sortRows, type Row } from '@/db'
import type { PushMessage } from '@/net/push/frame'
import { acceptFriend } from '@/net/api/friends'
import { handleTabBarBadge } from '@/messaging/conversations'
import { Action } from '@/messaging/model/codes'
import { storeClientRecord } from '@/messaging/model'
import { bus } from '@/shell/bus'
import { store } from '@/shell/store'
import { rememberAlias } from './aliases'
import { addFriendLocally, loadFriendList } from './friendBook'
import { me, myName } from './session'
import { fetchUser } from './users'

export const PENDING = 0
export const ACCEPTED = 1

/** Every request row into the store, by ascending applicant id. */
export async function loadRequests(): Promise<Row[]> {
  const rows = sortRows(await NewsService.getTable(), { by: 'id', type: 'asc' })
  store.commit('user/SET_APPLY', rows)
  return rows
}

/** "105": a request replaces the applicant's earlier one and is pending and unread again. */
export async function receiveRequest(message: PushMessage): Promise<void> {
  const user = await fetchUser(Number(message.sender))
  if (!user) return
  const time = Number(message.timestamp) || Date.now()
  const row = {
    id: Number(user.id),
    name: String(user.name),
    content: message.content,
    status: PENDING,
    unread: 1,
    createtime: time,
    updatetime: time,
  }
  const { id, ...changes } = row
  if (await NewsService.getTotals({ id })) await NewsService.editData(id, changes)
  else await NewsService.insert([row])
  await handleTabBarBadge()
  await loadRequests()
}

/** Opening the inbox reads every request. */
export async function openInbox(): Promise<Row[]> {
  await NewsService.editDatas({ unread: 1 }, { unread: 0 })
  const rows = await loadRequests()
  await handleTabBarBadge()
  return rows
}

export async function deleteRequest(id: number): Promise<Row[]> {
  await NewsService.delDataById(id)
  return loadRequests()
}

export const acceptedNotice = (name: string) => `你已添加了${name}，现在可以开始聊天了。`

/**
 * "同意": the friendship is made locally whatever the service answers (a refusal is shown by the
 * request layer); a lost connection stops it before anything is stored.
 */
export async function acceptRequest(request: Readonly<Row>, alias: string): Promise<void> {
  const uid = Number(request.id)
  await acceptFriend(uid, alias)
  const user = (await fetchUser(uid)) ?? { id: uid, name: String(request.name ?? '') }
  await addFriendLocally(user)
  await NewsService.editData(uid, { status: ACCEPTED })
  const now = Date.now()
  // Stored as my own record, it opens (or revives) the conversation with the new friend.
  await storeClientRecord({
    id: now,
    action: Action.friendAccepted,
    sender: me(),
    receiver: uid,
    extra: '',
    title: JSON.stringify({ name: myName() }),
    content: acceptedNotice(String(user.name)),
    format: 0,
    isLocal: 1,
    unread: 0,
    timestamp: now,
    createTime: now,
  })
  await loadRequests()
  if (alias) await rememberAlias(uid, alias)
  await loadFriendList()
  bus.emit('RefreshBook', { id: uid })
}
