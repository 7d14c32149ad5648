// Side-menu entries and the paths that highlight them.

export type MenuKey = 'chat' | 'contact' | 'micro' | 'organization' | 'favorite' | 'fzone' | 'callList'

export interface MenuEntry {
  key: MenuKey
  title: string
  path: string
}

export const MENU_ENTRIES: MenuEntry[] = [
  { key: 'chat', title: '聊天', path: '/' },
  { key: 'contact', title: '通讯录', path: '/contact' },
  { key: 'micro', title: '服务号', path: '/micro' },
  { key: 'organization', title: '组织', path: '/organization' },
  { key: 'favorite', title: '收藏', path: '/my/favorite' },
  { key: 'fzone', title: '朋友圈', path: '/fzone' },
  { key: 'callList', title: '多人通话记录', path: '/callList' },
]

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
