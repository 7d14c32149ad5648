import { afterEach, describe, expect, it, vi } from 'vitest'
import { installFakeBridge, removeFakeBridge } from './bridge.testing'

async function freshSiteinfo() {
  vi.resetModules()
  return (await import('./siteinfo')).siteinfo
}

afterEach(removeFakeBridge)

describe('siteinfo endpoints in the desktop host', () => {
  it('follow the service origin the host was started with', async () => {
    installFakeBridge().apiBase = 'http://127.0.0.1:18610'
    const siteinfo = await freshSiteinfo()
    expect(siteinfo.baseUrl).toBe('http://127.0.0.1:18610')
    expect(siteinfo.zuno_host).toBe('ws://127.0.0.1:18610/push')
    expect(siteinfo.updateManifestUrl).toBe('http://127.0.0.1:18610/app/update.json')
  })

  it('fall back to the local service when the host names none', async () => {
    installFakeBridge().apiBase = null
    vi.stubGlobal('location', { ...window.location, protocol: 'lumo:', origin: 'lumo://app' })
    const siteinfo = await freshSiteinfo()
    vi.unstubAllGlobals()
    expect(siteinfo.baseUrl).toBe('http://127.0.0.1:8610')
  })
})

describe('ICE servers of calls', () => {
  it.each([
    ['nothing set: host candidates only', {}, []],
    [
      'TURN alone, with the default user and credential',
      { VITE_TURN_URL: 'turn:relay.example.org:3478' },
      [{ urls: 'turn:relay.example.org:3478', username: 'lumo', credential: 'relaykx7' }],
    ],
    [
      'TURN and STUN, TURN first',
      { VITE_STUN_URL: 'stun:127.0.0.1:3479', VITE_TURN_URL: 'turn:127.0.0.1:3478', VITE_TURN_USER: 'u', VITE_TURN_CREDENTIAL: 'p' },
      [{ urls: 'turn:127.0.0.1:3478', username: 'u', credential: 'p' }, { urls: 'stun:127.0.0.1:3479' }],
    ],
    ['STUN alone', { VITE_STUN_URL: 'stun:stun.example.org:19302' }, [{ urls: 'stun:stun.example.org:19302' }]],
    ['empty texts count as unset', { VITE_TURN_URL: '', VITE_STUN_URL: '' }, []],
  ])('%s', async (_case, settings, expected) => {
    vi.resetModules()
    const { iceServersFrom } = await import('./siteinfo')
    expect(iceServersFrom(settings)).toEqual(expected)
  })
})
