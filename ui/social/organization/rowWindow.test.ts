import { describe, expect, it } from 'vitest'
import { rowRange } from './rowWindow'

describe('rows worth rendering', () => {
  it.each([
    ['top of a long list', 0, 560, 1000, { first: 0, end: 12 }],
    ['scrolled into the middle', 5600, 560, 1000, { first: 98, end: 112 }],
    ['half a row scrolled', 28, 560, 1000, { first: 0, end: 13 }],
    ['at the bottom', 55440, 560, 1000, { first: 988, end: 1000 }],
    ['a list shorter than the view', 0, 560, 4, { first: 0, end: 4 }],
    ['an empty list', 0, 560, 0, { first: 0, end: 0 }],
  ])('%s', (_, scrollTop, viewport, count, range) => {
    expect(rowRange(scrollTop, viewport, count, 56, 2)).toEqual(range)
  })
})
