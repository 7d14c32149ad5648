// What call tests need of a browser: fake camera and microphone, and a hold on every peer
// connection a page makes, so that a test can read its statistics.
import type { BrowserContext } from 'playwright-core'
import { FAKE_MEDIA_ARGS } from './browser'
import { person, type Person } from './people'

async function watchPeers(context: BrowserContext): Promise<void> {
  await context.addInitScript(() => {
    const Native = window.RTCPeerConnection
    const peers: RTCPeerConnection[] = []
    Object.assign(window, { __e2ePeers: peers })
    window.RTCPeerConnection = class extends Native {
      constructor(config?: RTCConfiguration) {
        super(config)
        peers.push(this)
      }
    } as typeof RTCPeerConnection
  })
}

export interface MediaState {
  state: string
  inboundBytes: number
  localType?: string
  remoteType?: string
}

/**
 * In a page (pass it to `evaluate`): every peer connection it made, oldest first, with its state, the
 * media bytes received and the selected pair's candidate types.
 */
export async function peerMedia(): Promise<MediaState[]> {
  const peers = (window as unknown as { __e2ePeers: RTCPeerConnection[] }).__e2ePeers
  const out: MediaState[] = []
  for (const pc of peers) {
    const reports = new Map<string, Record<string, unknown>>()
    ;(await pc.getStats()).forEach((r: Record<string, unknown>) => reports.set(String(r.id), r))
    let inboundBytes = 0
    let pairId: string | undefined
    for (const r of reports.values()) {
      if (r.type === 'inbound-rtp') inboundBytes += Number(r.bytesReceived ?? 0)
      if (r.type === 'transport' && r.selectedCandidatePairId) pairId = String(r.selectedCandidatePairId)
    }
    const pair = pairId ? reports.get(pairId) : undefined
    out.push({
      state: pc.connectionState,
      inboundBytes,
      localType: pair ? (reports.get(String(pair.localCandidateId))?.candidateType as string) : undefined,
      remoteType: pair ? (reports.get(String(pair.remoteCandidateId))?.candidateType as string) : undefined,
    })
  }
  return out
}

/** A signed-in person whose page can call, its peer connections listed in `window.__e2ePeers`. */
export const callingPerson = (url: string, telephone: string): Promise<Person> =>
  person(url, telephone, 'lumo123', { browserArgs: FAKE_MEDIA_ARGS, prepare: watchPeers })
