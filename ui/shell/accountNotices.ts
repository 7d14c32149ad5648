import { noticeModal } from './feedback'
import { cleanAll } from './session'

// Modals for the account-state push actions; the push dispatcher calls these.

const pad = (n: number) => String(n).padStart(2, '0')

// "yyyy-mm-dd hh:MM:ss" in local time.
export function formatDateTime(ms: number): string {
  const d = new Date(ms)
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`
}

export function signedInElsewhereText(timestamp: number, device: string): string {
  return `您的账号${formatDateTime(timestamp)}在另外一台设备${device}上登陆了，如果不是你本人操作，您的密码已经泄露，请及时修改密码`
}

// Push "999": the session ends only when the user confirms.
export async function onSignedInElsewhere(message: { timestamp: number; content: string }): Promise<void> {
  await noticeModal('登录提示', signedInElsewhereText(message.timestamp, message.content))
  await cleanAll()
}

export const ACCOUNT_DISABLED_TEXT = '您的账号您的账号已被系统禁用，将会退出登录，具体原因请联系管理员！'

// Push "998": the session ends first, then the user is told.
export async function onAccountDisabled(): Promise<void> {
  await cleanAll()
  await noticeModal('登录提示', ACCOUNT_DISABLED_TEXT)
  await cleanAll()
}
