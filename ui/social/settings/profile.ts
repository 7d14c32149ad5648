// Changes to the signed-in user's own profile and the re-synchronisation of the account data.
import { InitializeTable, initInsertData } from '@/db'
import { accountData, accountDataSecond, setMotto, setName } from '@/net/api/account'
import { uploadFile } from '@/net/api/files'
import type { UserRecord } from '@/net/types'
import { siteinfo } from '@/shell/siteinfo'
import type { AppStore } from '@/shell/store'

function ownUser(store: AppStore): UserRecord {
  const user = store.getters.user as UserRecord | null
  if (!user) throw new Error('未登录')
  return user
}

/** Sends the name as typed (an empty one too); the session's user follows once the service took it. */
export async function rename(store: AppStore, name: string): Promise<boolean> {
  const res = await setName(name)
  if (res.code !== 200) return false
  store.commit('user/SET_USER', { ...ownUser(store), name })
  return true
}

export async function changeMotto(store: AppStore, motto: string): Promise<boolean> {
  const res = await setMotto(motto)
  if (res.code !== 200) return false
  store.commit('user/SET_USER', { ...ownUser(store), motto })
  return true
}

/** The avatar is the object keyed by the user's id in the avatar bucket. */
export async function uploadAvatar(store: AppStore, picture: Blob): Promise<void> {
  const id = String(ownUser(store).id)
  const file = new File([picture], id, { type: picture.type || 'image/png' })
  await uploadFile(siteinfo.userIconBucket, file, id)
}

/** The cache-busting address of the own avatar the settings page shows. */
export const avatarAddress = (id: number | string, now = Date.now()) => `${siteinfo.baseUrl}${siteinfo.avatarConst}${id}?random=${now}`

/** Fetches both halves of the account snapshot and stores it again, members included. */
export async function syncAccountData(store: AppStore): Promise<void> {
  const first = (await store.dispatch('user/getInfo')) as Awaited<ReturnType<typeof accountData>>
  const second = await accountDataSecond()
  await InitializeTable.clearTable('Members')
  await initInsertData(first, second)
}
