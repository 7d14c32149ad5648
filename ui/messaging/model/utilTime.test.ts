import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { timeFormat, timeFrom } from './utilTime'

const at = (y: number, m: number, d: number, h = 0, min = 0, s = 0) => new Date(y, m - 1, d, h, min, s).getTime()

describe('timeFormat', () => {
  const t = at(2024, 3, 5, 8, 9, 7)
  it.each<[string, Parameters<typeof timeFormat>[0], string | undefined, string]>([
    ['milliseconds, default pattern', t, undefined, '2024-03-05'],
    ['a 10-digit number as seconds', t / 1000, 'yyyy-mm-dd hh:MM:ss', '2024-03-05 08:09:07'],
    ['a text of digits as milliseconds', String(t), 'hh:MM', '08:09'],
    ['a dashed text read with slashes', '2024-03-05 08:09:07', 'yyyy/mm/dd hh:MM:ss', '2024/03/05 08:09:07'],
    ['a Date', new Date(t), 'mm月dd日 hh:MM', '03月05日 08:09'],
    ['"yy" as the last two digits', t, 'yy.m.d', '24.03.05'],
    ['only the first run of each letter', t, 'mm-mm dd', '03-mm 05'],
    ['minutes and months apart', at(2024, 11, 30, 23, 59, 59), 'M m s h', '59 11 59 23'],
  ])('%s', (_case, input, pattern, expected) => {
    expect(pattern === undefined ? timeFormat(input) : timeFormat(input, pattern)).toBe(expected)
  })

  it('formats now when no time is given', () => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(at(2023, 7, 1, 12))
    expect(timeFormat()).toBe('2023-07-01')
    vi.useRealTimers()
  })
})

describe('timeFrom', () => {
  afterEach(() => {
    vi.useRealTimers()
  })

  const clock = (now: number) => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(now)
  }

  describe('on Wednesday 2024-03-13 15:30', () => {
    beforeEach(() => clock(at(2024, 3, 13, 15, 30)))

    it.each<[string, number, string]>([
      ['just after midnight', at(2024, 3, 13, 0, 1), '早上 00:01'],
      ['the end of the morning', at(2024, 3, 13, 10, 59), '早上 10:59'],
      ['noon starts at 11', at(2024, 3, 13, 11, 0), '中午 11:00'],
      ['noon ends at 14:59', at(2024, 3, 13, 14, 59), '中午 14:59'],
      ['afternoon from 15', at(2024, 3, 13, 15, 0), '下午 15:00'],
      ['afternoon until 18:59', at(2024, 3, 13, 18, 59), '下午 18:59'],
      ['evening from 19', at(2024, 3, 13, 19, 0), '晚上 19:00'],
      ['late evening', at(2024, 3, 13, 23, 59), '晚上 23:59'],
      ['the next midnight still counts as today', at(2024, 3, 14, 0, 0), '早上 00:00'],
      ['midnight itself is yesterday', at(2024, 3, 13, 0, 0), '昨天  00:00'],
      ['yesterday afternoon', at(2024, 3, 12, 13, 5), '昨天  13:05'],
      ['yesterday just after midnight', at(2024, 3, 12, 0, 1), '昨天  00:01'],
      ['yesterday midnight is a weekday', at(2024, 3, 12, 0, 0), '周二 00:00'],
      ['Monday of this week', at(2024, 3, 11, 8, 0), '周一 08:00'],
      ['Sunday of last week', at(2024, 3, 10, 20, 0), '03月10日 20:00'],
      ['the first moment of the year', at(2024, 1, 1, 0, 0), '01月01日 00:00'],
      ['last year', at(2023, 12, 31, 23, 59), '2023-12-31'],
      ['later this week', at(2024, 3, 15, 9, 0), '2024-03-15'],
      ['next year', at(2025, 1, 2, 9, 0), '2025-01-02'],
    ])('%s', (_case, t, expected) => {
      expect(timeFrom(t)).toBe(expected)
    })

    it('takes a 10-digit value as seconds and uses the pattern for old times', () => {
      expect(timeFrom(at(2024, 3, 13, 9, 5) / 1000)).toBe('早上 09:05')
      expect(timeFrom(at(2022, 6, 1), 'yyyy年mm月dd日')).toBe('2022年06月01日')
    })

    it('reads now when no time is given', () => {
      expect(timeFrom()).toBe('下午 15:30')
    })
  })

  it.each<[string, number, number, string]>([
    ['a Sunday sees Monday as this week', at(2024, 3, 17, 10), at(2024, 3, 11, 9), '周一 09:00'],
    ['a Sunday sees the Sunday before as last week', at(2024, 3, 17, 10), at(2024, 3, 10, 9), '03月10日 09:00'],
    ['in early January last year uses the pattern', at(2024, 1, 3, 10), at(2023, 12, 31, 9), '2023-12-31'],
    ['in early January Monday the 1st is this week', at(2024, 1, 3, 10), at(2024, 1, 1, 9), '周一 09:00'],
  ])('%s', (_case, now, t, expected) => {
    clock(now)
    expect(timeFrom(t)).toBe(expected)
  })
})
