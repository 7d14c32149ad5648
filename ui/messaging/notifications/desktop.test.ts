import { afterEach, describe, expect, it, vi } from 'vitest'
import { ICON_MAX_BYTES, fetchIcon } from './desktop'

afterEach(() => vi.unstubAllGlobals())

const PNG = [0x89, 0x50, 0x4e, 0x47]

describe('the picture of a desktop notification', () => {
  it.each<[string, () => Promise<unknown>, string | undefined]>([
    [
      'a PNG',
      async () => ({ ok: true, blob: async () => new Blob([new Uint8Array(PNG)], { type: 'image/png' }) }),
      'data:image/png;base64,iVBORw==',
    ],
    [
      'a JPEG with parameters',
      async () => ({ ok: true, blob: async () => new Blob([new Uint8Array([0xff, 0xd8])], { type: 'image/JPEG; q=1' }) }),
      'data:image/jpeg;base64,/9g=',
    ],
    ['an SVG', async () => ({ ok: true, blob: async () => new Blob(['<svg/>'], { type: 'image/svg+xml' }) }), undefined],
    [
      'too large',
      async () => ({ ok: true, blob: async () => new Blob([new Uint8Array(ICON_MAX_BYTES + 1)], { type: 'image/png' }) }),
      undefined,
    ],
    ['empty', async () => ({ ok: true, blob: async () => new Blob([], { type: 'image/png' }) }), undefined],
    ['not found', async () => ({ ok: false, blob: async () => new Blob(['x'], { type: 'image/png' }) }), undefined],
    ['a network failure', async () => Promise.reject(new TypeError('Failed to fetch')), undefined],
  ])('%s', async (_, answer, icon) => {
    vi.stubGlobal('fetch', answer)
    expect(await fetchIcon('http://127.0.0.1:1/file/zuno-user-icon/7')).toBe(icon)
  })
})
