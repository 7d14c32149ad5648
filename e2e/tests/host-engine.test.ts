import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { FAKE_MEDIA_ARGS, launchBrowser, type RunningBrowser } from '../support/browser'
import {
  exchangeCandidates,
  openPagePeer,
  pageAnswer,
  pageInbound,
  pageOffer,
  pageTakeAnswer,
  pageTracks,
  startBlankSite,
  startEnginePeer,
  type EnginePeer,
} from '../support/rtcPeer'
import { startTurn, type RunningTurn } from '../support/turn'

// The desktop host's own call engine (GStreamer webrtcbin, as lumo-rtc-peer) against Chromium's
// RTCPeerConnection, each side offering in turn: media must flow both ways as each side sends it.

interface Shape {
  name: string
  pageOffers: boolean
  page: { audio: boolean; video: boolean }
  engineArgs: string[]
  engineGets: string[]
  pageGets: string[]
}

const shapes: Shape[] = [
  {
    name: 'Chromium offers audio and video, the engine answers with both',
    pageOffers: true,
    page: { audio: true, video: true },
    engineArgs: ['--audio', '--video'],
    engineGets: ['audio', 'video'],
    pageGets: ['audio', 'video'],
  },
  {
    name: 'the engine offers audio and video, Chromium answers with both',
    pageOffers: false,
    page: { audio: true, video: true },
    engineArgs: ['--audio', '--video'],
    engineGets: ['audio', 'video'],
    pageGets: ['audio', 'video'],
  },
  {
    name: 'the engine answers a video offer with its voice only',
    pageOffers: true,
    page: { audio: true, video: true },
    engineArgs: ['--audio'],
    engineGets: ['audio', 'video'],
    pageGets: ['audio'],
  },
  {
    name: 'Chromium answers a voice offer of the engine, its camera has no m-line to go on',
    pageOffers: false,
    page: { audio: true, video: true },
    engineArgs: ['--audio'],
    engineGets: ['audio'],
    pageGets: ['audio'],
  },
]

async function until<T>(what: string, read: () => Promise<T>, done: (value: T) => boolean): Promise<T> {
  const deadline = Date.now() + 30_000
  for (;;) {
    const value = await read()
    if (done(value)) return value
    if (Date.now() > deadline) throw new Error(`${what}: ${JSON.stringify(value)}`)
    await new Promise((r) => setTimeout(r, 250))
  }
}

async function engineInbound(engine: EnginePeer): Promise<Record<string, number>> {
  engine.send({ cmd: 'stats' })
  const { stats } = (await engine.next('stats')) as unknown as { stats: { type: string; kind: string; bytesReceived?: number }[] }
  const bytes: Record<string, number> = {}
  for (const s of stats) if (s.type === 'inbound-rtp') bytes[s.kind] = (bytes[s.kind] ?? 0) + (s.bytesReceived ?? 0)
  return bytes
}

describe('the host call engine with Chromium', () => {
  let browser: RunningBrowser
  let site: Awaited<ReturnType<typeof startBlankSite>>
  let turn: RunningTurn

  beforeAll(async () => {
    // Real addresses instead of mDNS names, which libnice cannot resolve.
    browser = await launchBrowser([...FAKE_MEDIA_ARGS, '--disable-features=WebRtcHideLocalIpsWithMdns'])
    site = await startBlankSite()
    turn = await startTurn()
  })
  afterAll(async () => {
    await browser?.close()
    await site?.close()
    await turn?.stop()
  })

  async function call(shape: Shape, relay?: RunningTurn) {
    const turnArgs = relay
      ? ['--turn', relay.iceServer.urls, '--turn-user', relay.iceServer.username, '--turn-pass', relay.iceServer.credential, '--relay']
      : []
    const engine = await startEnginePeer([...shape.engineArgs, ...turnArgs])
    const page = await browser.context.newPage()
    try {
      await page.goto(site.url)
      await openPagePeer(page, { ...shape.page, iceServers: relay ? [relay.iceServer] : [], relay: Boolean(relay) })
      if (shape.pageOffers) {
        engine.send({ cmd: 'answer', sdp: await pageOffer(page) })
        await pageTakeAnswer(page, String((await engine.next('description')).sdp))
      } else {
        engine.send({ cmd: 'offer' })
        const offer = String((await engine.next('description')).sdp)
        engine.send({ cmd: 'remote', type: 'answer', sdp: await pageAnswer(page, offer) })
        await engine.next('remote-set')
      }
      await exchangeCandidates(page, engine)

      const engineTracks = await Promise.all(shape.engineGets.map(() => engine.next('track')))
      expect(engineTracks.map((t) => (t.track as { kind: string }).kind).sort()).toEqual(shape.engineGets)
      for (const t of engineTracks) expect((t.streamIds as string[]).length).toBe(1)
      const received = await until(
        'engine inbound bytes',
        () => engineInbound(engine),
        (b) => shape.engineGets.every((kind) => (b[kind] ?? 0) > 0),
      )
      for (const kind of shape.engineGets) expect(received[kind]).toBeGreaterThan(0)
      if (shape.engineGets.includes('video')) {
        const frame = await engine.next('frame')
        expect(Number(frame.width)).toBeGreaterThan(0)
      }

      const tracks = await until(
        'page tracks',
        () => pageTracks(page),
        (t) => t.length >= shape.pageGets.length,
      )
      expect(tracks.map((t) => t.kind).sort()).toEqual(shape.pageGets)
      for (const t of tracks) expect(t.streams).toEqual(['lumo-rtc-peer'])
      const inbound = await until(
        'page inbound bytes and frames',
        () => pageInbound(page),
        (s) => shape.pageGets.every((kind) => (s.bytes[kind] ?? 0) > 0) && (!shape.pageGets.includes('video') || s.framesDecoded > 0),
      )
      return inbound
    } finally {
      await page.close()
      await engine.stop()
    }
  }

  for (const shape of shapes) it(shape.name, () => call(shape), 90_000)

  it('relays through TURN when both sides may only use relayed candidates', async () => {
    const inbound = await call(shapes[0]!, turn)
    expect(inbound.localType).toBe('relay')
  }, 90_000)
})
