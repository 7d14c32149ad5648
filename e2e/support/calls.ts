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

/** A signed-in person whose page can call, its peer connections listed in `window.__e2ePeers`. */
export const callingPerson = (url: string, telephone: string): Promise<Person> =>
  person(url, telephone, 'lumo123', { browserArgs: FAKE_MEDIA_ARGS, prepare: watchPeers })
