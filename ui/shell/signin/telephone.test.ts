import { describe, expect, it } from 'vitest'
import { checkTel } from './telephone'

describe('checkTel', () => {
  it.each([
    ['13800000001', true],
    ['14912345678', true],
    ['15012345678', true],
    ['17712345678', true],
    ['18812345678', true],
    ['12800000001', false],
    ['16800000001', false],
    ['19800000001', false],
    ['11800000001', false],
    ['1380000000', false],
    ['138000000012', false],
    ['1380000000a', false],
    [' 13800000001', false],
    ['+8613800000001', false],
    ['', false],
  ])('%j → %s', (telephone, valid) => {
    expect(checkTel(telephone)).toBe(valid)
  })
})
