// Time texts of the chat list, message views, search, calls, moments and favorites.

export type TimeInput = number | string | Date | null | undefined

const pad = (n: number) => String(n).padStart(2, '0')

function toDate(t: TimeInput): Date {
  if (t === undefined || t === null || t === '') return new Date()
  if (typeof t === 'number') return new Date(String(Math.trunc(t)).length === 10 ? t * 1000 : t)
  if (typeof t === 'string') {
    if (/^\d+$/.test(t)) return new Date(Number(t))
    if (t.includes('-') && !t.includes('T')) return new Date(t.replace(/-/g, '/'))
  }
  return new Date(t)
}

/** Fills the first run of each of y, m, d, h, M, s in `pattern` from `t`. */
export function timeFormat(t?: TimeInput, pattern = 'yyyy-mm-dd'): string {
  const date = toDate(t)
  const year = String(date.getFullYear())
  const parts: [string, (run: string) => string][] = [
    ['y', (run) => (run.length === 2 ? year.slice(-2) : year)],
    ['m', () => pad(date.getMonth() + 1)],
    ['d', () => pad(date.getDate())],
    ['h', () => pad(date.getHours())],
    ['M', () => pad(date.getMinutes())],
    ['s', () => pad(date.getSeconds())],
  ]
  let text = pattern
  for (const [letter, value] of parts) text = text.replace(new RegExp(`${letter}+`), value)
  return text
}

const HOUR = 3_600_000
const WEEKDAYS = ['周日', '周一', '周二', '周三', '周四', '周五', '周六']

function period(hour: number): string {
  if (hour <= 10) return '早上'
  if (hour <= 14) return '中午'
  if (hour <= 18) return '下午'
  return '晚上'
}

function toMillis(t: TimeInput): number {
  if (t === undefined || t === null || t === '') return Date.now()
  if (t instanceof Date) return t.getTime()
  const n = Number(t)
  return String(Math.trunc(n)).length === 10 ? n * 1000 : n
}

/** Midnight of the given day, local time. */
function midnight(date: Date, dayOffset = 0): number {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + dayOffset).getTime()
}

/** A time relative to now: today with its period, yesterday, a weekday of this week, a date of this year, else `pattern`. */
export function timeFrom(t?: TimeInput, pattern = 'yyyy-mm-dd'): string {
  const ms = toMillis(t)
  const now = new Date()
  const today = midnight(now)
  const hours = (ms - today) / HOUR
  const clock = timeFormat(ms, 'hh:MM')
  if (hours > 0 && hours <= 24) return `${period(new Date(ms).getHours())} ${clock}`
  if (hours > -24 && hours <= 0) return `昨天  ${clock}`
  // The week runs from Monday 00:00 to the next Monday 00:00.
  const weekStart = midnight(now, -((now.getDay() + 6) % 7))
  const nextWeek = midnight(new Date(weekStart), 7)
  const inWeek = ms >= weekStart && ms < nextWeek
  if (hours <= -24 && inWeek) return `${WEEKDAYS[new Date(ms).getDay()]} ${clock}`
  const yearStart = new Date(now.getFullYear(), 0, 1).getTime()
  if (!inWeek && ms >= yearStart && ms < midnight(now, -1)) return timeFormat(ms, 'mm月dd日 hh:MM')
  return timeFormat(ms, pattern)
}

export const UtilTime = { timeFormat, timeFrom }
