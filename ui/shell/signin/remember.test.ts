import { beforeEach, describe, expect, it, vi } from 'vitest'
import { md5 } from '@/net/md5'
import { decodeRemembered, encodeRemembered, readRemembered, REMEMBER_KEY, writeRemembered } from './remember'

// The stored form: JSON text, percent-encoded as a URI component, then Base64.
const stored = (value: unknown) => btoa(encodeURIComponent(JSON.stringify(value)))

const digest = md5('lumo123')

beforeEach(() => localStorage.clear())

describe('remembered entry encoding', () => {
  it('is Base64 of the percent-encoded JSON and holds no password', () => {
    const text = encodeRemembered({ telephone: '13800000001', digest })
    expect(text).toBe(stored({ telephone: '13800000001', digest }))
    expect(JSON.parse(decodeURIComponent(atob(text)))).toEqual({ telephone: '13800000001', digest })
  })

  it('percent-encodes characters outside the URI-component set before Base64', () => {
    const text = encodeRemembered({ telephone: '张 13800000001', digest })
    expect(atob(text)).toContain('%E5%BC%A0%20')
    expect(decodeRemembered(text)).toEqual({ entry: { telephone: '张 13800000001', digest }, legacy: false })
  })

  it('reads the old form, digesting the password it held', () => {
    expect(decodeRemembered(stored({ telephone: '13800000001', password: 'lumo123' }))).toEqual({
      entry: { telephone: '13800000001', digest },
      legacy: true,
    })
  })
})

describe('readRemembered', () => {
  it('returns the entry that was written', () => {
    writeRemembered({ telephone: '13800000002', digest })
    expect(readRemembered()).toEqual({ telephone: '13800000002', digest })
    expect(localStorage.getItem(REMEMBER_KEY)).toBe(stored({ telephone: '13800000002', digest }))
  })

  it('returns null when nothing is stored', () => {
    expect(readRemembered()).toBeNull()
  })

  it.each([
    ['not Base64', '%%%not-base64%%%'],
    ['Base64 of a broken escape', btoa('%E5%')],
    ['Base64 of text that is not JSON', btoa('hello')],
    ['JSON that is not an object', stored('13800000001')],
    ['no telephone', stored({ digest })],
    ['a digest that is not MD5 hex', stored({ telephone: '13800000001', digest: 'abc' })],
    ['neither digest nor password', stored({ telephone: '13800000001' })],
  ])('deletes a corrupted value (%s)', (_case, value) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    localStorage.setItem(REMEMBER_KEY, value)
    expect(readRemembered()).toBeNull()
    expect(localStorage.getItem(REMEMBER_KEY)).toBeNull()
  })

  it('rewrites an old-form entry at once so the password leaves storage', () => {
    localStorage.setItem(REMEMBER_KEY, stored({ telephone: '13800000001', password: 'lumo123' }))
    expect(readRemembered()).toEqual({ telephone: '13800000001', digest })
    const rewritten = JSON.parse(decodeURIComponent(atob(localStorage.getItem(REMEMBER_KEY)!)))
    expect(rewritten).toEqual({ telephone: '13800000001', digest })
    expect(readRemembered()).toEqual({ telephone: '13800000001', digest })
  })
})
