// What a sign-in page runs in its own window once the service accepted it,
// up to handing the session to the main window.
import { accountDataSecond } from '@/net/api/account'
import type { AccountSnapshot, ApiResponse, UserRecord } from '@/net/types'
import { getOfflines, InitializeTable, initInsertData, loadRecentHistory, openDatabase, updateReply } from '@/db'
import { loadFeatures } from '../boot/features'
import { hook } from '../hooks'
import { stopPush } from '../session'
import { store } from '../store'
import { mainWin } from '../windows'
import type { LoadingLayer } from '../loadingLayer'
import { settleRemembered, type RememberChoice } from './rememberedSignIn'

type Answer = ApiResponse<AccountSnapshot>

async function accountData(): Promise<[Answer, Answer]> {
  const first = (await store.dispatch('user/getInfo')) as Answer
  const second = await accountDataSecond()
  if (second.code !== 200) throw new Error(`读取账号数据失败：${second.message ?? second.code}`)
  return [first, second]
}

// History from the service fills what this device has not seen; a failure only leaves it to the offline list.
async function recentHistory(user: UserRecord): Promise<void> {
  await loadRecentHistory(Number(user.id)).catch((e: unknown) => console.error('读取最近会话失败', e))
}

// The push channel registers itself (`installPush`); the sign-in only asks for it.
function connectPush(): void {
  Promise.resolve(hook('connectPush')?.()).catch((e: unknown) => console.error('连接推送失败', e))
}

function fetchOfflines(): void {
  getOfflines().catch((e: unknown) => console.error('获取离线消息失败', e))
}

// The main window takes over; offline messages are fetched here as well.
function handOver(layer?: LoadingLayer): void {
  mainWin()
  layer?.close()
  fetchOfflines()
}

/**
 * Password (or remembered) sign-in: the snapshot is stored again every time.
 * `remember` says what to keep for the next visit.
 */
export async function afterPasswordSignIn(user: UserRecord, remember: RememberChoice, layer: LoadingLayer) {
  store.commit('user/SET_ISLOGIN', true)
  try {
    await loadFeatures()
    await openDatabase(user.id)
    // Failing to keep the remembered sign-in costs the next visit a typed password, not this sign-in.
    await settleRemembered(remember).catch((e: unknown) => console.error('记住登录失败', e))
    const [first, second] = await accountData()
    await InitializeTable.clearTable('Members')
    await initInsertData(first, second)
    await recentHistory(user)
    connectPush()
    await updateReply()
  } catch (e) {
    // The service's answer stands (token and user); the page shows its form again.
    stopPush()
    store.commit('user/SET_ISLOGIN', false)
    throw e
  }
  handOver(layer)
}

/** Token sign-in: the snapshot is stored only when this user never had it. */
export async function afterTokenSignIn(user: UserRecord) {
  await loadFeatures()
  await openDatabase(user.id)
  const [first, second] = await accountData()
  if (localStorage.getItem(`${user.id}_WEB`) === null) {
    await InitializeTable.clearTable('Members')
    // The history reads names from the snapshot, so it follows it.
    initInsertData(first, second)
      .then(() => recentHistory(user))
      .catch((e: unknown) => console.error('保存账号数据失败', e))
  } else {
    await recentHistory(user)
  }
  connectPush()
  await updateReply()
  handOver()
}
