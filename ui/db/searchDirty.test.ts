import { describe, expect, it } from 'vitest'
import { normalized, rangesOf, without, type IdRange } from './searchDirty'

const idsOf = (ranges: readonly IdRange[]) => ranges.flatMap(([from, to]) => Array.from({ length: to - from + 1 }, (_, i) => from + i))

describe('dirty id ranges', () => {
  it.each<[string, IdRange[], IdRange[], IdRange[]]>([
    ['nothing removed', [[1, 5]], [], [[1, 5]]],
    [
      'the middle of a range',
      [[1, 9]],
      [[4, 5]],
      [
        [1, 3],
        [6, 9],
      ],
    ],
    [
      'both ends',
      [[1, 9]],
      [
        [1, 2],
        [8, 9],
      ],
      [[3, 7]],
    ],
    [
      'a removal over two ranges',
      [
        [1, 3],
        [6, 9],
      ],
      [[2, 7]],
      [
        [1, 1],
        [8, 9],
      ],
    ],
    [
      'a removal wider than everything',
      [
        [3, 4],
        [6, 6],
      ],
      [[1, 100]],
      [],
    ],
    [
      'removals between ranges',
      [
        [1, 2],
        [8, 9],
      ],
      [[4, 6]],
      [
        [1, 2],
        [8, 9],
      ],
    ],
  ])('without: %s', (_, from, removed, kept) => {
    expect(without(from, removed)).toEqual(kept)
  })

  it('agrees with sets of ids on random ranges', () => {
    let seed = 7
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648
      return seed % n
    }
    const some = () =>
      Array.from({ length: random(6) }, (): IdRange => {
        const from = 1 + random(40)
        return [from, from + random(6)]
      })
    for (let round = 0; round < 300; round++) {
      const [a, b] = [some(), some()]
      const joined = normalized([...a, ...b])
      expect(idsOf(joined)).toEqual([...new Set([...idsOf(a), ...idsOf(b)])].sort((x, y) => x - y))
      const removed = new Set(idsOf(b))
      expect(idsOf(without(normalized(a), normalized(b)))).toEqual(idsOf(normalized(a)).filter((id) => !removed.has(id)))
      const ids = [...new Set(idsOf(a))].sort((x, y) => x - y)
      expect(idsOf(rangesOf(ids))).toEqual(ids)
    }
  })
})
