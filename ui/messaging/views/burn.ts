// Burn-after-reading: seconds left and the short text shown beside the bubble.

export interface BurnState {
  age?: number | string
  ageBegineTime?: number | string
}

/** Seconds left; the countdown starts when the message was read, and clock skew never adds time. */
export function remainingSeconds(item: BurnState, now: number): number {
  const age = Number(item.age) || 0
  const began = Number(item.ageBegineTime) || 0
  if (!began) return age
  return Math.min(age, age - (now - began) / 1000)
}

const WEEK = 604800

export function burnText(remaining: number): string {
  const up = (unit: number) => Math.ceil(remaining / unit)
  if (up(1) < 1) return '0s'
  if (remaining < 60) return `${up(1)}s`
  if (remaining < 3600) return `${up(60)}min+`
  if (remaining < 86400) return `${up(3600)}h+`
  if (remaining === WEEK) return '1w+'
  return `${up(86400)}d+`
}

/** True once the countdown has run out and the record is to be deleted. */
export function burnedOut(remaining: number): boolean {
  return Math.ceil(remaining) < 1
}
