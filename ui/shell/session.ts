import type { RouteLocationNormalized } from 'vue-router'
import { isDatabaseOpen, openDatabase, UserService } from '@/db'
import { giveUpDeviceToken } from './signin/rememberedSignIn'
import { confirmDialog, toast } from './feedback'
import { hook } from './hooks'
import { store } from './store'
import { exit, loginWin } from './windows'

function runDetached(name: string, work: (() => void | Promise<unknown>) | undefined): void {
  if (!work) return
  Promise.resolve()
    .then(work)
    .catch((e: unknown) => console.error(`${name} 失败`, e))
}

// Startup sequence of a window that holds a session.
export async function inited(): Promise<void> {
  console.log('初始化数据')
  const user = store.state.user.user
  if (!user) return
  await openDatabase(user.id)
  // The first navigation may have come before the database was open.
  runDetached('aliasData', aliasData)
  runDetached('connectPush', hook('connectPush'))
  runDetached('updateReply', hook('updateReply'))
  runDetached('getOfflines', hook('getOfflines'))
}

export function stopPush(): void {
  hook('stopPush')?.()
}

// Users with an alias, by user id, from the local user rows still present.
export async function aliasData(): Promise<void> {
  if (!isDatabaseOpen()) return
  const rows = await UserService.getTable()
  const map: Record<string, string> = {}
  for (const row of rows) {
    if (!row.remove && typeof row.alias === 'string' && row.alias) map[String(row.id)] = row.alias
  }
  store.commit('user/SET_ALIAS', map)
}

// The route is taken at once: a message handled meanwhile is counted for the conversation shown now.
export async function routerCallback(route: Pick<RouteLocationNormalized, 'query'>): Promise<void> {
  store.commit('user/SET_ROUTEPATH', { ...route.query })
  await aliasData().catch((e: unknown) => console.error('读取备注失败', e))
}

// Forced sign-out: push stops, local session goes, the sign-in window comes.
export async function cleanAll(): Promise<void> {
  stopPush()
  await store.dispatch('user/resetToken')
  loginWin()
}

// "重新登录" after the service rejected the token: the same steps.
export const reLogin = cleanAll

// Settings opened from the side menu: the service is told first; a failed
// request leaves the session as it is.
export async function signOutFromMenu(): Promise<void> {
  stopPush()
  await store.dispatch('user/logout')
  await giveUpDeviceToken(false)
  loginWin()
}

export const SIGN_OUT_NOTICE_MS = 2000

// Settings opened from the title tool bar: local sign-out after a short notice.
export async function signOutFromToolBar(): Promise<void> {
  toast('info', '正在退出中，请稍候...', SIGN_OUT_NOTICE_MS)
  await new Promise((resolve) => setTimeout(resolve, SIGN_OUT_NOTICE_MS))
  stopPush()
  // Revoked while the session still proves the account; signing out goes on either way.
  await giveUpDeviceToken(true).catch((e: unknown) => console.error('撤销设备凭证失败', e))
  await store.dispatch('user/resetToken')
  loginWin()
}

// Close dialog's "退出程序": whatever clearing does, the process ends.
export async function exitSequence(): Promise<void> {
  try {
    stopPush()
    await store.dispatch('user/resetToken')
  } catch (e) {
    console.error('退出前清理失败', e)
  } finally {
    exit(0)
  }
}

// Closing the window of a plain page.
export async function confirmBrowserExit(): Promise<void> {
  const leave = await confirmDialog({
    title: '提示',
    message: '确认退出应用程序吗？',
    confirmText: '退出程序',
    cancelText: null,
  })
  if (!leave) return
  try {
    await store.dispatch('user/logout')
  } finally {
    window.location.reload()
  }
}
