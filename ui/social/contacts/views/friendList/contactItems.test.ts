import { describe, expect, it } from 'vitest'
import { contactLayout, rowIndex } from './contactItems'

const groups = [{ id: 7, name: 'Lumo 项目组' }]
const sections = [
  { letter: '', items: [{ id: 4, name: '...', line: '' }] },
  {
    letter: 'a',
    items: [
      { id: 7, name: '阿三', line: '' },
      { id: 9, name: 'amy', line: 'Lumo-研发部-工程师' },
    ],
  },
]

describe('the contact list as items of known heights', () => {
  it('puts the entries, the groups and each letter above its users, each item starting where the last ends', () => {
    const { items, tops } = contactLayout(['newFriends', 'createGroup'], groups, sections)
    expect(items.map((item) => item.key)).toEqual([
      'entry-newFriends',
      'entry-createGroup',
      'group-7',
      'letter-',
      'user-4',
      'letter-a',
      'user-7',
      'user-9',
    ])
    expect(items.filter((item) => item.kind === 'letter').map((item) => item.letter)).toEqual(['#', 'A'])
    expect(tops).toEqual([0, 56, 112, 168, 192, 248, 272, 328, 384])
  })

  it('an empty book is the entries alone', () => {
    expect(contactLayout(['newFriends'], [], [])).toEqual({
      items: [{ kind: 'entry', key: 'entry-newFriends', entry: 'newFriends' }],
      tops: [0, 56],
    })
  })

  it.each([
    ['group', '7', 2],
    ['user', '7', 6],
    ['user', '9', 7],
    ['user', '8', -1],
    ['group', '9', -1],
  ] as const)('finds the %s row of id %s', (kind, id, index) => {
    expect(rowIndex(contactLayout(['newFriends', 'createGroup'], groups, sections).items, kind, id)).toBe(index)
  })
})
