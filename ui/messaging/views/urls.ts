// Addresses of what message views show.
import { siteinfo } from '@/shell/siteinfo'

export const chatFileUrl = (key: unknown) => `${siteinfo.baseUrl}${siteinfo.chatImage}${key ?? ''}`

/** Media values that already are web addresses are used as they are. */
export const mediaUrl = (value: unknown) => (typeof value === 'string' && /^https?:\/\//i.test(value) ? value : chatFileUrl(value))

export const userAvatarUrl = (id: unknown) => `${siteinfo.baseUrl}${siteinfo.avatarConst}${id}`
export const robotAvatarUrl = (id: unknown) => `${siteinfo.baseUrl}${siteinfo.robotAcatar}${id}`
export const officialAvatarUrl = (id: unknown) => `${siteinfo.baseUrl}${siteinfo.micro}${id}`

const MARKER_PAGE = 'https://api.map.baidu.com/marker'

export function markerPageUrl(place: { latitude?: unknown; longitude?: unknown; name?: unknown; address?: unknown }): string {
  const query = [
    `location=${encodeURIComponent(`${place.latitude ?? ''},${place.longitude ?? ''}`)}`,
    `title=${encodeURIComponent(String(place.name ?? ''))}`,
    `content=${encodeURIComponent(String(place.address ?? ''))}`,
    'output=html',
  ]
  return `${MARKER_PAGE}?${query.join('&')}`
}

/** "https://host" of a link: the text before "//" and the host after it. */
export function schemeAndHost(url: unknown): string {
  const text = String(url ?? '')
  const at = text.indexOf('//')
  if (at < 0) return text
  const rest = text.slice(at + 2)
  const end = rest.indexOf('/')
  return text.slice(0, at) + (end < 0 ? rest : rest.slice(0, end))
}

export const fileDownloadUrl = (key: unknown, name: string) => `${chatFileUrl(key)}?name=${encodeURIComponent(name)}`
