// How one conversation entry is shown and where a click on it leads.
import type { Row } from '@/db'
import { siteinfo } from '@/shell/siteinfo'
import { hasMention } from './mentions'
import type { RouteQuery } from './viewed'

export function entryAvatar(entry: Row): string | null {
  if (entry.type === 'chat') return siteinfo.baseUrl + siteinfo.avatarConst + entry.sender
  if (entry.type === 'official') return siteinfo.baseUrl + siteinfo.micro + entry.sender
  return null
}

export function entryTitle(entry: Row): string {
  return String(entry.alias || entry.name || '')
}

export function entryMentioned(entry: Row): boolean {
  return hasMention(entry.symbols)
}

export function isCurrentEntry(entry: Row, route: RouteQuery): boolean {
  return String(route.id) === String(entry.sender) && String(route.action) === String(entry.action)
}

export function entryBadge(entry: Row): number {
  return Number(entry.disturb) === 1 ? 0 : Number(entry.badge) || 0
}

export function entryLocation(entry: Row): { name: string; query: { id: string; action: string } } {
  return {
    name: entry.type === 'official' ? 'microChat' : 'groupChat',
    query: { id: String(entry.sender), action: String(entry.action) },
  }
}
