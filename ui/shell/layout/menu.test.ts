import { describe, expect, it } from 'vitest'
import { sideListFor } from '../slots'
import type { Feature } from '../features'
import { isMenuActive, MENU_ENTRIES, shownMenuEntries, type MenuKey } from './menu'

const active = (path: string) => MENU_ENTRIES.map((e) => e.key).filter((key) => isMenuActive(key, path))

describe('side menu highlight', () => {
  it.each<[string, MenuKey[]]>([
    ['/', ['chat']],
    ['/chat/group-chat', ['chat']],
    ['/chat/group-chat/groupinfo', ['chat']],
    ['/officialChat', ['chat']],
    ['/micro/chat', ['chat']],
    ['/micro', ['micro']],
    ['/microinfo', ['micro']],
    ['/contact/new-friends', ['contact']],
    ['/organization/uinfo', ['organization']],
    ['/my/favorite', ['favorite']],
    ['/fzone', ['fzone']],
    ['/callInfo', ['callList']],
    ['/skin', []],
  ])('%s highlights %j', (path, keys) => {
    expect(active(path)).toEqual(keys)
  })
})

describe('side list by path', () => {
  it.each([
    ['/', 'conversations'],
    ['/browser', 'conversations'],
    ['/micro/chat', 'conversations'],
    ['/contact/ginfo', 'contacts'],
    ['/my/favorite', 'favorites'],
    ['/microinfo', 'micro'],
    ['/organization/uinfo', 'organization'],
    ['/callList', 'callRecords'],
    ['/my/setting', null],
    ['/chat/group-chat/groupinfo', null],
  ])('%s → %s', (path, kind) => {
    expect(sideListFor(path)).toBe(kind)
  })
})

describe('side menu entries by landed feature', () => {
  const titles = (landedNow: Feature[]) => shownMenuEntries((f) => landedNow.includes(f)).map((e) => e.title)
  it.each<[Feature[], string[]]>([
    [[], ['聊天']],
    [['favorites'], ['聊天', '收藏']],
    [
      ['contacts', 'moments', 'groupCalls'],
      ['聊天', '通讯录', '朋友圈', '多人通话记录'],
    ],
    [['contacts', 'officialAccounts', 'organization', 'favorites', 'moments', 'groupCalls'], MENU_ENTRIES.map((e) => e.title)],
  ])('landed %j shows %j', (landedNow, shown) => {
    expect(titles(landedNow)).toEqual(shown)
  })

  it('today shows the conversations, the address book, the official accounts, the organization directory, the favorites and the moments: no entry opens an empty pane', () => {
    expect(shownMenuEntries().map((e) => e.key)).toEqual(['chat', 'contact', 'micro', 'organization', 'favorite', 'fzone'])
  })
})
