// The remembered sign-in ("记住账号密码"): the telephone and the device token
// the service issued for this device, as JSON, percent-encoded, then Base64.
// Neither the password nor its digest is ever kept.
import { Storage } from '../storage'

export const REMEMBER_KEY = 'zuno_login_remember'

// Shown in the password field while the device token stands in for it.
export const REMEMBERED_MASK = '********'

export interface RememberedEntry {
  telephone: string
  /** Absent until the service issued one (or after it was revoked): the password is typed again. */
  deviceToken?: string
}

const DEVICE_TOKEN = /^[0-9a-f]{64}$/

export function encodeRemembered(entry: RememberedEntry): string {
  const value = entry.deviceToken ? { telephone: entry.telephone, deviceToken: entry.deviceToken } : { telephone: entry.telephone }
  return btoa(encodeURIComponent(JSON.stringify(value)))
}

export interface DecodedEntry {
  entry: RememberedEntry
  // Written by earlier versions: it held the password or its digest, which is dropped.
  legacy: boolean
}

/** Throws when the value is not an entry in any form. */
export function decodeRemembered(value: string): DecodedEntry {
  const parsed: unknown = JSON.parse(decodeURIComponent(atob(value)))
  if (typeof parsed !== 'object' || parsed === null) throw new Error('记住的账号不是对象')
  const { telephone, deviceToken, digest, password } = parsed as Record<string, unknown>
  if (typeof telephone !== 'string') throw new Error('记住的账号缺少手机号')
  if (digest !== undefined || password !== undefined) return { entry: { telephone }, legacy: true }
  if (deviceToken === undefined) return { entry: { telephone }, legacy: false }
  if (typeof deviceToken !== 'string' || !DEVICE_TOKEN.test(deviceToken)) throw new Error('记住的设备凭证无效')
  return { entry: { telephone, deviceToken }, legacy: false }
}

/**
 * The stored entry, or null. A value that does not decode is deleted; one of
 * an earlier version is rewritten at once so its password digest leaves storage.
 */
export function readRemembered(): RememberedEntry | null {
  const value = Storage.get(REMEMBER_KEY)
  if (value === null) return null
  try {
    const { entry, legacy } = decodeRemembered(value)
    if (legacy) writeRemembered(entry)
    return entry
  } catch (e) {
    console.warn('记住的账号无法读取，已删除', e)
    Storage.del(REMEMBER_KEY)
    return null
  }
}

export function writeRemembered(entry: RememberedEntry): void {
  Storage.set(REMEMBER_KEY, encodeRemembered(entry))
}

export function forgetRemembered(): void {
  Storage.del(REMEMBER_KEY)
}

/** Keeps the telephone, drops the device token (signed out, or the service refused it). */
export function dropRememberedToken(): void {
  const entry = readRemembered()
  if (entry?.deviceToken) writeRemembered({ telephone: entry.telephone })
}
