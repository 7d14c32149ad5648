import { describe, expect, it } from 'vitest'
import { createDeviceId, engineInfo } from './device'

describe('createDeviceId', () => {
  it.each([
    ['zero clock, zero randomness', 0, 0, '00000000000040008000000000000000'],
    ['zero clock, top randomness', 0, 0.999, 'ffffffffffff4fffbfffffffffffffff'],
    // the clock is consumed one hex digit at a time, lowest first
    ['clock 0x1234', 0x1234, 0, '43210000000040008000000000000000'],
    ['clock digit plus randomness wraps', 0xf, 0.1, '01111111111141119111111111111111'],
  ])('%s', (_, now, r, expected) => {
    expect(createDeviceId(now, () => r)).toBe(expected)
  })

  it('has the version and variant digits for any clock and randomness', () => {
    let seed = 7
    const random = () => (seed = (seed * 16807) % 2147483647) / 2147483647
    for (let i = 0; i < 50; i++) {
      expect(createDeviceId(1700000000000 + i * 7919, random)).toMatch(/^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$/)
    }
  })
})

describe('engineInfo', () => {
  it.each([
    ['Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1)', 'IE', '8.0'],
    ['Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0', 'Firefox', '128.0'],
    [
      'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.6478.127 Safari/537.36 Edg/126.0.2592.87',
      'Chrome',
      '126.0.6478.127',
    ],
    ['Opera/9.80 (Windows NT 6.1) Presto/2.12.388 Version/12.16', 'Opera', '9.80'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15', 'Safari', '17.0'],
    ['Mozilla/5.0 (linux) AppleWebKit/537.36 (KHTML, like Gecko) jsdom/29.1.1', 'Other', '1.0.0'],
  ])('%s', (ua, deviceName, osVersion) => {
    expect(engineInfo(ua)).toEqual({ deviceName, osVersion })
  })
})
