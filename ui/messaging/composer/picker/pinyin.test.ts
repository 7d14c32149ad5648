import { describe, expect, it } from 'vitest'
import { groupByLetter } from './letterGroups'
import { getWordsCode, initialLetter } from './pinyin'

describe('letter codes of names', () => {
  it.each([
    ['Tom', 't', 't'],
    ['tom Hanks', 'th', 't'],
    ['张三', 'zs', 'z'],
    ['李四', 'ls', 'l'],
    ['安娜', 'an', 'a'],
    ['Lucy张', 'lz', 'l'],
    ['A-B', 'ab', 'a'],
    ['abc123def', 'a123d', 'a'],
    ['007特工', '007tg', '0'],
    ['  ★王五', 'ww', 'w'],
    ['(小)明', 'xm', 'x'],
    ['😀Émile', 'm', 'm'],
    ['ßa Ölz', 'sl', 's'],
    ['ﬁsh', 'f', 'f'],
    ['!!!', '', ''],
    ['', '', ''],
  ])('%s → code %s, letter %s', (name, code, letter) => {
    expect([getWordsCode(name), initialLetter(name)]).toEqual([code, letter])
  })
})

describe('letter groups', () => {
  const names = ['赵六', 'zoe', 'Tom', '张三', '钱七', '9号', '…', 'alice', '安娜', 'Zed', '周一']

  // Chinese collation: Chinese names by reading, ahead of Latin ones.
  it('orders the groups by letter and the names inside by locale', () => {
    const groups = groupByLetter(names, (n) => n)
    expect(groups.map((g) => [g.letter, g.items])).toEqual([
      ['', ['…']],
      ['9', ['9号']],
      ['a', ['安娜', 'alice']],
      ['q', ['钱七']],
      ['t', ['Tom']],
      ['z', ['张三', '赵六', '周一', 'Zed', 'zoe']],
    ])
  })

  it('groups by the label it is given, not by the item', () => {
    const people = [
      { id: 1, name: '张三', alias: 'Boss' },
      { id: 2, name: 'Bob', alias: '' },
    ]
    const groups = groupByLetter(people, (p) => p.alias || p.name)
    expect(groups.map((g) => [g.letter, g.items.map((p) => p.id)])).toEqual([['b', [2, 1]]])
  })
})
