import { describe, expect, it } from 'vitest'
import { categoryOf, favoritesOf, subtitleOf, toFavorite, type Favorite } from './categories'

const kept = (id: number, format: string, extra = '{}'): Favorite => ({ id, format, content: '{}', extra, timestamp: 1 })
const LIST = [kept(1, '0'), kept(2, '1'), kept(3, '4'), kept(4, '1')]

describe('favorite categories', () => {
  it.each<[unknown, string | null, number[]]>([
    [undefined, null, [1, 2, 3, 4]],
    ['1', '1', [2, 4]],
    [['4'], '4', [3]],
    ['6', '6', []],
    ['2', null, [1, 2, 3, 4]],
    ['', null, [1, 2, 3, 4]],
  ])('query %j is category %j showing %j', (query, category, ids) => {
    expect(categoryOf(query)).toBe(category)
    expect(favoritesOf(LIST, categoryOf(query)).map((f) => f.id)).toEqual(ids)
  })

  it.each<[string, string]>([
    ['{"subtitle":"张三"}', '张三'],
    ['{}', ''],
    ['not json', ''],
    ['{"subtitle":7}', ''],
  ])('extra %s credits %j', (extra, name) => {
    expect(subtitleOf(kept(1, '0', extra))).toBe(name)
  })

  it('reads service notes, dropping what is not one', () => {
    expect(toFavorite({ id: 5, format: 1, content: '{"image":"a.png"}', extra: '{"subtitle":"李四"}', timestamp: 9 })).toEqual({
      id: 5,
      format: '1',
      content: '{"image":"a.png"}',
      extra: '{"subtitle":"李四"}',
      timestamp: 9,
    })
    expect(toFavorite({ id: 'x', content: 'a' })).toBeNull()
    expect(toFavorite({ id: 1 })).toBeNull()
  })
})
