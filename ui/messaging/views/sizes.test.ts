import { describe, expect, it } from 'vitest'
import { burnedOut, burnText, remainingSeconds } from './burn'
import { fitPicture, voiceWidth } from './sizes'

describe('voice bubble width', () => {
  it.each([
    [1, 38],
    [2, 45.2],
    [10, 74],
    [19, 106.4],
    [20, 144.26],
    [60, 220],
    [0, 38],
  ])('%s s → %s px', (length, px) => {
    expect(voiceWidth(length)).toBeCloseTo(px, 2)
  })
})

describe('picture size', () => {
  it.each([
    [120, 80, { width: 120, height: 80 }],
    [199, 199, { width: 199, height: 199 }],
    [200, 100, { width: 200, height: 100 }],
    [100, 200, { width: 100, height: 200 }],
    [800, 600, { width: 200, height: 150 }],
    [300, 1200, { width: 50, height: 200 }],
    [150, 260, { width: 115, height: 200 }],
  ])('%s × %s', (w, h, size) => {
    expect(fitPicture(w, h)).toEqual(size)
  })

  it.each([
    [0, 100],
    [undefined, 50],
    ['x', 'y'],
  ])('unknown size %s × %s leaves the picture natural', (w, h) => {
    expect(fitPicture(w, h)).toBeNull()
  })
})

describe('burn countdown', () => {
  it.each([
    [0, '0s'],
    [0.2, '1s'],
    [-3, '0s'],
    [30, '30s'],
    [59.5, '60s'],
    [60, '1min+'],
    [61, '2min+'],
    [3599, '60min+'],
    [3600, '1h+'],
    [86399, '24h+'],
    [86400, '1d+'],
    [604799, '7d+'],
    [604800, '1w+'],
    [604801, '8d+'],
  ])('%s s left → %s', (remaining, text) => {
    expect(burnText(remaining)).toBe(text)
  })

  const began = 1_700_000_000_000
  it.each([
    [{ age: 30, ageBegineTime: 0 }, began + 99_000, 30],
    [{ age: 30, ageBegineTime: began }, began + 10_000, 20],
    [{ age: 30, ageBegineTime: began }, began + 30_500, -0.5],
    [{ age: '30', ageBegineTime: String(began) }, began + 1_000, 29],
    [{ age: 30, ageBegineTime: began }, began - 5_000, 30],
  ])('%o at +%s → %s s left', (item, now, left) => {
    expect(remainingSeconds(item, now)).toBeCloseTo(left, 6)
  })

  it.each([
    [0.01, false],
    [0, true],
    [-1, true],
    [1, false],
  ])('%s s left: burned out %s', (left, out) => {
    expect(burnedOut(left)).toBe(out)
  })
})
