import { describe, expect, it } from 'vitest'
import { resolveEndpoints, type EndpointSettings } from './endpoints'

const page = (href: string) => {
  const url = new URL(href)
  return { protocol: url.protocol, origin: url.origin }
}

describe('resolveEndpoints', () => {
  it.each<[string, EndpointSettings, string, [string, string, string]]>([
    [
      'http page, no settings',
      {},
      'http://10.0.0.5:8610/login',
      ['http://10.0.0.5:8610', 'ws://10.0.0.5:8610/push', 'http://10.0.0.5:8610/app/update.json'],
    ],
    [
      'https page, no settings',
      {},
      'https://im.example.com/',
      ['https://im.example.com', 'wss://im.example.com/push', 'https://im.example.com/app/update.json'],
    ],
    [
      'desktop host scheme',
      {},
      'lumo://app/index.html',
      ['http://127.0.0.1:8610', 'ws://127.0.0.1:8610/push', 'http://127.0.0.1:8610/app/update.json'],
    ],
    [
      'build settings win',
      { apiBase: 'https://api.example.com/', pushUrl: 'wss://push.example.com/ws', updateManifest: 'https://cdn.example.com/u.json' },
      'lumo://app/',
      ['https://api.example.com', 'wss://push.example.com/ws', 'https://cdn.example.com/u.json'],
    ],
    [
      'API base only',
      { apiBase: 'https://api.example.com' },
      'http://localhost:5173/',
      ['https://api.example.com', 'wss://api.example.com/push', 'https://api.example.com/app/update.json'],
    ],
  ])('%s', (_, settings, href, [baseUrl, pushUrl, updateManifestUrl]) => {
    expect(resolveEndpoints(settings, page(href))).toEqual({ baseUrl, pushUrl, updateManifestUrl })
  })
})
