// Addresses of what account pages and articles show.
import { officialAvatarUrl } from '@/messaging/views'
import { siteinfo } from '@/shell/siteinfo'

export { officialAvatarUrl }

/** An article picture: a web address as it is, a path on the service under its base address. */
export function articleImageUrl(value: unknown): string {
  const text = String(value ?? '')
  if (/^https?:\/\//i.test(text)) return text
  return text.startsWith('/') ? siteinfo.baseUrl + text : ''
}

/** The page title of an account's web pages: its name, else "服务号". */
export function accountTitle(name: unknown, suffix = ''): string {
  return (String(name ?? '') || '服务号') + suffix
}
