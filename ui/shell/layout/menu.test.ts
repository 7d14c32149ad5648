import { describe, expect, it } from 'vitest'
import { sideListFor } from '../slots'
import { isMenuActive, MENU_ENTRIES, type MenuKey } from './menu'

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
