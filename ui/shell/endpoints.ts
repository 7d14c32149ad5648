// Where the service lives. Build settings win; otherwise a page served over
// http(s) talks to its own origin, and a page inside the desktop host (which
// serves the UI from its own scheme) talks to the local service.

export interface Endpoints {
  baseUrl: string
  pushUrl: string
  updateManifestUrl: string
}

export interface EndpointSettings {
  apiBase?: string
  pushUrl?: string
  updateManifest?: string
}

export const HOST_DEFAULT_ORIGIN = 'http://127.0.0.1:8610'

function trimSlash(url: string): string {
  return url.replace(/\/+$/, '')
}

function pushUrlFor(origin: string): string {
  const url = new URL(origin)
  const scheme = url.protocol === 'https:' ? 'wss:' : 'ws:'
  return `${scheme}//${url.host}/push`
}

export function resolveEndpoints(settings: EndpointSettings, page: Pick<Location, 'protocol' | 'origin'>): Endpoints {
  const servedOverHttp = page.protocol === 'http:' || page.protocol === 'https:'
  const origin = servedOverHttp ? page.origin : HOST_DEFAULT_ORIGIN
  const baseUrl = trimSlash(settings.apiBase || origin)
  return {
    baseUrl,
    pushUrl: settings.pushUrl || pushUrlFor(baseUrl),
    updateManifestUrl: settings.updateManifest || `${baseUrl}/app/update.json`,
  }
}
