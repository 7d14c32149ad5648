import { describe, expect, it } from 'vitest'
import { isSpeaking } from './speaking'

describe('a block counts as speech when its largest sample × 100, rounded down, is above 1', () => {
  it.each([
    ['silence', [0, 0, 0], false],
    ['0.0199 rounds down to 1', [0.0199, -0.5], false],
    ['0.025 is 2', [0.001, 0.025], true],
    ['a loud block', [0.4, -0.9, 0.7], true],
  ])('%s', (_name, samples, expected) => {
    expect(isSpeaking(Float32Array.from(samples))).toBe(expected)
  })
})
