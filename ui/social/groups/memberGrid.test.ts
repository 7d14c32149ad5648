import { describe, expect, it } from 'vitest'
import { badgeOf, filterMembers, GRID_LIMIT, memberName, visibleMembers } from './memberGrid'

const members = (n: number) => Array.from({ length: n }, (_, i) => ({ uid: i + 1, name: `成员${i + 1}` }))

describe('member grid', () => {
  it.each([
    [19, false, 19, false],
    [20, false, 19, true],
    [20, true, 20, true],
  ])('%i members (expanded: %s) show %i, "查看更多群成员" offered: %s', (count, expanded, shown, more) => {
    const visible = visibleMembers(members(count), expanded)
    expect([visible.shown.length, visible.more]).toEqual([shown, more])
    expect(GRID_LIMIT).toBe(19)
  })

  it.each([
    [{ uid: 5, name: '李四', alias: '组长' }, { 5: '老李' }, '组长'],
    [{ uid: 5, name: '李四' }, { 5: '老李' }, '老李'],
    [{ uid: 5, name: '李四' }, {}, '李四'],
  ])('names %o with aliases %o "%s"', (member, aliases, name) => {
    expect(memberName(member, aliases)).toBe(name)
  })

  it('searches names and nicknames', () => {
    const rows = [
      { uid: 1, name: '李四', alias: '组长' },
      { uid: 2, name: '王五' },
    ]
    expect(filterMembers(rows, '组').map((m) => m.uid)).toEqual([1])
    expect(filterMembers(rows, '王').map((m) => m.uid)).toEqual([2])
    expect(filterMembers(rows, ' ').map((m) => m.uid)).toEqual([1, 2])
  })

  it.each([
    ['the owner, seen by me', 7, 3, 'owner'],
    ['the owner, who is me', 7, 7, 'owner'],
    ['me, a member', 3, 3, 'me'],
    ['another member', 8, 3, null],
  ])('%s: badge %s', (_who, uid, me, badge) => {
    expect(badgeOf({ uid }, { id: 1, uid: 7 }, me)).toBe(badge)
  })
})
