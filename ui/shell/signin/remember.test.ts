import { beforeEach, describe, expect, it, vi } from 'vitest'
import { decodeRemembered, dropRememberedToken, encodeRemembered, readRemembered, REMEMBER_KEY, writeRemembered } from './remember'

// The stored form: JSON text, percent-encoded as a URI component, then Base64.
const stored = (value: unknown) => btoa(encodeURIComponent(JSON.stringify(value)))
const storedValue = () => JSON.parse(decodeURIComponent(atob(localStorage.getItem(REMEMBER_KEY)!)))

const deviceToken = 'ab'.repeat(32)
const digest = '308609dc8089d02366aef7ac58b95308' // MD5 of the demo password

beforeEach(() => localStorage.clear())

describe('remembered entry encoding', () => {
  it('is Base64 of the percent-encoded JSON and holds the device token, never a password', () => {
    const text = encodeRemembered({ telephone: '13800000001', deviceToken })
    expect(text).toBe(stored({ telephone: '13800000001', deviceToken }))
    expect(JSON.parse(decodeURIComponent(atob(text)))).toEqual({ telephone: '13800000001', deviceToken })
  })

  it('percent-encodes characters outside the URI-component set before Base64', () => {
    const text = encodeRemembered({ telephone: '张 13800000001', deviceToken })
    expect(atob(text)).toContain('%E5%BC%A0%20')
    expect(decodeRemembered(text)).toEqual({ entry: { telephone: '张 13800000001', deviceToken }, legacy: false })
  })

  it.each([
    ['the password', { telephone: '13800000001', password: 'lumo123' }],
    ['the password digest', { telephone: '13800000001', digest }],
  ])('reads an entry of an earlier version holding %s as the telephone only', (_case, value) => {
    expect(decodeRemembered(stored(value))).toEqual({ entry: { telephone: '13800000001' }, legacy: true })
  })
})

describe('readRemembered', () => {
  it('returns the entry that was written', () => {
    writeRemembered({ telephone: '13800000002', deviceToken })
    expect(readRemembered()).toEqual({ telephone: '13800000002', deviceToken })
    expect(localStorage.getItem(REMEMBER_KEY)).toBe(stored({ telephone: '13800000002', deviceToken }))
  })

  it('returns null when nothing is stored', () => {
    expect(readRemembered()).toBeNull()
  })

  it.each([
    ['not Base64', '%%%not-base64%%%'],
    ['Base64 of a broken escape', btoa('%E5%')],
    ['Base64 of text that is not JSON', btoa('hello')],
    ['JSON that is not an object', stored('13800000001')],
    ['no telephone', stored({ deviceToken })],
    ['a device token that is not 64 hex digits', stored({ telephone: '13800000001', deviceToken: 'abc' })],
  ])('deletes a corrupted value (%s)', (_case, value) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    localStorage.setItem(REMEMBER_KEY, value)
    expect(readRemembered()).toBeNull()
    expect(localStorage.getItem(REMEMBER_KEY)).toBeNull()
  })

  it.each([
    ['password', { telephone: '13800000001', password: 'lumo123' }],
    ['digest', { telephone: '13800000001', digest }],
  ])('migrates an entry holding the %s once: it leaves storage, the telephone stays', (_case, value) => {
    localStorage.setItem(REMEMBER_KEY, stored(value))
    expect(readRemembered()).toEqual({ telephone: '13800000001' })
    expect(storedValue()).toEqual({ telephone: '13800000001' })
    expect(readRemembered()).toEqual({ telephone: '13800000001' })
  })

  it('drops only the device token when it is given up', () => {
    writeRemembered({ telephone: '13800000001', deviceToken })
    dropRememberedToken()
    expect(storedValue()).toEqual({ telephone: '13800000001' })
  })
})
