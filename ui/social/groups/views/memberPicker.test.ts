import { describe, expect, it } from 'vitest'
import { handedOver, initiallyPicked, pickEntries, pickRows, pickSections, toggled, type PickEntry } from './memberPicker'

const ME = 1
const users = [
  { id: ME, name: '我自己' },
  { id: 2, name: '李四', alias: '老李' },
  { id: 3, name: 'Tom' },
  { id: 2, name: '李四', alias: '老李' },
  { id: 4, name: '王五' },
]
const members = [
  { uid: ME, name: '我自己', type: 1 },
  { uid: 3, name: 'Tom', alias: '汤姆' },
  { uid: 4, name: '王五' },
]

describe('member picker entries', () => {
  it('type 1 offers each user once, without me, named by my alias for them first', () => {
    const entries = pickEntries(users, 1, ME, { 4: '小王' })
    expect(entries.map((e) => [e.id, e.label])).toEqual([
      [2, '老李'],
      [3, 'Tom'],
      [4, '小王'],
    ])
  })

  it('type 0 offers the members by uid, without me, named by their nickname in the group', () => {
    expect(pickEntries(members, 0, ME, {}).map((e) => [e.id, e.label])).toEqual([
      [3, '汤姆'],
      [4, '王五'],
    ])
  })

  it.each([
    ['', ['l:2', 't:3', 'w:4']],
    ['李', ['l:2']],
    ['老', ['l:2']],
    ['tom', ['t:3']],
    ['赵', []],
  ])('search "%s" keeps %j in letter groups', (text, expected) => {
    const sections = pickSections(pickEntries(users, 1, ME, {}), text)
    expect(sections.flatMap((s) => s.items.map((e) => `${s.letter}:${e.id}`))).toEqual(expected)
  })
})

describe('member picker selection', () => {
  const [li, tom, wang] = pickEntries(users, 1, ME, {}) as [PickEntry, PickEntry, PickEntry]
  const inGroup = new Set([3])

  it('a click picks, a second click puts back; a member already in the group is never picked', () => {
    let picked = toggled([], li, inGroup)
    picked = toggled(picked, wang, inGroup)
    picked = toggled(picked, tom, inGroup)
    expect(picked.map((p) => p.id)).toEqual([2, 4])
    expect(toggled(picked, li, inGroup).map((p) => p.id)).toEqual([4])
  })

  it('starts with the ids given as chosen, unless they are in the group or unknown', () => {
    expect(initiallyPicked([li, tom, wang], [4, 3, 99], inGroup).map((p) => p.id)).toEqual([4])
  })

  it('hands over ids with the users’ own names, not my aliases for them', () => {
    expect(handedOver([li, wang])).toEqual([
      { id: 2, name: '李四' },
      { id: 4, name: '王五' },
    ])
  })
})

describe('the rows of the windowed list', () => {
  it('follow the letter groups, each row starting where the one before ends', () => {
    const entry = (id: number, label: string) => ({ id, name: label, alias: '', label })
    const { rows, tops } = pickRows(pickSections([entry(1, '张三'), entry(2, '李四'), entry(3, '刘备')], ''))
    expect(rows.map((r) => (r.kind === 'letter' ? r.letter : r.entry.id))).toEqual(['l', 2, 3, 'z', 1])
    expect(tops).toEqual([0, 24, 62, 100, 124, 162])
  })
})
