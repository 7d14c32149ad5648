import { describe, expect, it } from 'vitest'
import { guid } from './guid'

describe('guid', () => {
  it.each<[string, () => string, RegExp]>([
    ['default: 32 characters starting with "u"', () => guid(), /^u[0-9A-Za-z]{31}$/],
    ['prefixed keeps the length', () => guid(8), /^u[0-9A-Za-z]{7}$/],
    ['unprefixed', () => guid(16, false), /^[0-9A-Za-z]{16}$/],
  ])('%s', (_case, make, shape) => {
    for (let i = 0; i < 50; i++) expect(make()).toMatch(shape)
  })

  it('draws from all 62 characters and does not repeat', () => {
    const values = Array.from({ length: 2000 }, () => guid(32, false))
    expect(new Set(values).size).toBe(values.length)
    expect(new Set(values.join('')).size).toBe(62)
  })
})
