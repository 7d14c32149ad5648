import { describe, expect, it } from 'vitest'
import { rangeOfTops, rowRange } from './rowWindow'

const equalTops = (count: number, height: number) => Array.from({ length: count + 1 }, (_, i) => i * height)

describe('rows worth rendering', () => {
  it.each([
    ['top of a long list', 0, 560, 1000, { first: 0, end: 12 }],
    ['scrolled into the middle', 5600, 560, 1000, { first: 98, end: 112 }],
    ['half a row scrolled', 28, 560, 1000, { first: 0, end: 13 }],
    ['at the bottom', 55440, 560, 1000, { first: 988, end: 1000 }],
    ['a list shorter than the view', 0, 560, 4, { first: 0, end: 4 }],
    ['an empty list', 0, 560, 0, { first: 0, end: 0 }],
  ])('%s, rows of one height', (_, scrollTop, viewport, count, range) => {
    expect(rowRange(scrollTop, viewport, count, 56, 2)).toEqual(range)
    expect(rangeOfTops(equalTops(count, 56), scrollTop, viewport, 2)).toEqual(range)
  })

  // A header of 24 above every three rows of 56: tops 0 24 80 136 192 | 216 272 328 384 | 408 464 520 576 | 600
  const tops = [0, 24, 80, 136, 192, 216, 272, 328, 384, 408, 464, 520, 576, 600]
  it.each([
    ['the top', 0, 100, 0, { first: 0, end: 3 }],
    ['a view ending on a row boundary', 0, 80, 0, { first: 0, end: 2 }],
    ['the second header at the top of the view', 192, 100, 0, { first: 4, end: 7 }],
    ['in the middle of a row', 300, 100, 1, { first: 5, end: 10 }],
    ['past the end', 700, 100, 1, { first: 12, end: 13 }],
    ['a view taller than the list', 0, 1000, 1, { first: 0, end: 13 }],
  ])('%s, rows of several heights', (_, scrollTop, viewport, margin, range) => {
    expect(rangeOfTops(tops, scrollTop, viewport, margin)).toEqual(range)
  })
})
