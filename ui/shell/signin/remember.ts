// The remembered sign-in ("记住账号密码"): the telephone and the password's
// digest, as JSON, percent-encoded, then Base64. The plain password is never kept.
import { md5 } from '@/net/md5'
import { Storage } from '../storage'

export const REMEMBER_KEY = 'zuno_login_remember'

// Shown in the password field while the remembered digest stands in for it.
export const REMEMBERED_MASK = '********'

export interface RememberedEntry {
  telephone: string
  digest: string
}

const DIGEST = /^[0-9a-f]{32}$/

export function encodeRemembered(entry: RememberedEntry): string {
  return btoa(encodeURIComponent(JSON.stringify({ telephone: entry.telephone, digest: entry.digest })))
}

export interface DecodedEntry {
  entry: RememberedEntry
  // Written before digests were kept: it held the password itself.
  legacy: boolean
}

/** Throws when the value is not an entry in either form. */
export function decodeRemembered(value: string): DecodedEntry {
  const parsed: unknown = JSON.parse(decodeURIComponent(atob(value)))
  if (typeof parsed !== 'object' || parsed === null) throw new Error('记住的账号不是对象')
  const { telephone, digest, password } = parsed as Record<string, unknown>
  if (typeof telephone !== 'string') throw new Error('记住的账号缺少手机号')
  if (typeof digest === 'string' && DIGEST.test(digest)) return { entry: { telephone, digest }, legacy: false }
  if (typeof password === 'string') return { entry: { telephone, digest: md5(password) }, legacy: true }
  throw new Error('记住的账号缺少密码摘要')
}

/**
 * The stored entry, or null. A value that does not decode is deleted; one in
 * the old form is rewritten at once so the password leaves storage.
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
