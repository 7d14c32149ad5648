// Side-menu entries and the paths that highlight them.
import { landed, type Feature, type Landed } from '../features'

export type MenuKey = 'chat' | 'contact' | 'micro' | 'organization' | 'favorite' | 'fzone' | 'callList'

export interface MenuEntry {
  key: MenuKey
  title: string
  path: string
  /** The feature behind the entry; without one the entry is always there. */
  feature?: Feature
}

export const MENU_ENTRIES: MenuEntry[] = [
  { key: 'chat', title: '聊天', path: '/' },
  { key: 'contact', title: '通讯录', path: '/contact', feature: 'contacts' },
  { key: 'micro', title: '服务号', path: '/micro', feature: 'officialAccounts' },
  { key: 'organization', title: '组织', path: '/organization', feature: 'organization' },
  { key: 'favorite', title: '收藏', path: '/my/favorite', feature: 'favorites' },
  { key: 'fzone', title: '朋友圈', path: '/fzone', feature: 'moments' },
  { key: 'callList', title: '多人通话记录', path: '/callList', feature: 'groupCalls' },
]

/** The entries whose feature has landed, in menu order. */
export function shownMenuEntries(isLanded: Landed = landed): MenuEntry[] {
  return MENU_ENTRIES.filter((entry) => !entry.feature || isLanded(entry.feature))
}

const RULES: [MenuKey, (path: string) => boolean][] = [
  ['chat', (p) => p === '/' || p.includes('chat') || p.includes('officialChat')],
  ['contact', (p) => p.includes('contact')],
  ['micro', (p) => p.includes('micro') && p !== '/micro/chat'],
  ['organization', (p) => p.includes('organization')],
  ['favorite', (p) => p.includes('favorite')],
  ['fzone', (p) => p.includes('fzone')],
  ['callList', (p) => p.includes('callList') || p.includes('callInfo')],
]

export function isMenuActive(key: MenuKey, path: string): boolean {
  return RULES.some(([k, matches]) => k === key && matches(path))
}
