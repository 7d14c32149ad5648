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
