import { spawn, type ChildProcess } from 'node:child_process'
import { createServer, type Server } from 'node:http'
import { resolve } from 'node:path'
import { createInterface } from 'node:readline'
import type { Page } from 'playwright-core'

// The host's call engine as `lumo-rtc-peer` (test media, JSON lines on stdio; protocol at the top of
// host/tools/rtc_peer.cpp), and a plain page whose RTCPeerConnection talks to it. LUMO_RTC_PEER_BIN
// names another build of the tool.

const repo = resolve(import.meta.dirname, '..', '..')
const binary = () => process.env.LUMO_RTC_PEER_BIN ?? resolve(repo, 'build', 'bin', 'lumo-rtc-peer')

export type EngineEvent = { event: string } & Record<string, unknown>

export interface EnginePeer {
  send(command: Record<string, unknown>): void
  /** The next event of that kind (earlier ones not yet taken count), or a failure after `timeoutMs`. */
  next(event: string, timeoutMs?: number): Promise<EngineEvent>
  /** Every event seen so far. */
  readonly seen: EngineEvent[]
  stop(): Promise<void>
}

export async function startEnginePeer(args: readonly string[]): Promise<EnginePeer> {
  const child: ChildProcess = spawn(binary(), args, { stdio: ['pipe', 'pipe', 'pipe'] })
  const seen: EngineEvent[] = []
  const taken = new Set<number>()
  const waiters: (() => void)[] = []
  let stderr = ''
  child.stderr?.on('data', (chunk: Buffer) => (stderr += chunk.toString()))
  createInterface({ input: child.stdout! }).on('line', (line) => {
    seen.push(JSON.parse(line) as EngineEvent)
    waiters.splice(0).forEach((wake) => wake())
  })
  const exited = new Promise<void>((done) => child.once('exit', () => done()))
  const peer: EnginePeer = {
    seen,
    send: (command) => child.stdin!.write(JSON.stringify(command) + '\n'),
    next(event, timeoutMs = 30_000) {
      return new Promise((resolveEvent, reject) => {
        const timer = setTimeout(() => reject(new Error(`lumo-rtc-peer: no ${event} event\n${stderr}`)), timeoutMs)
        const look = () => {
          const index = seen.findIndex((e, i) => !taken.has(i) && (e.event === event || e.event === 'error'))
          if (index < 0) return void waiters.push(look)
          taken.add(index)
          clearTimeout(timer)
          const found = seen[index]!
          if (found.event === 'error' && event !== 'error') reject(new Error(`lumo-rtc-peer: ${String(found.message)}`))
          else resolveEvent(found)
        }
        look()
      })
    },
    async stop() {
      if (child.exitCode === null) {
        child.stdin!.end(JSON.stringify({ cmd: 'quit' }) + '\n')
        const killer = setTimeout(() => child.kill('SIGKILL'), 10_000)
        await exited
        clearTimeout(killer)
      }
    },
  }
  await peer.next('ready')
  return peer
}

/** An empty page on loopback: a secure context, so that it may capture the fake devices. */
export async function startBlankSite(): Promise<{ url: string; close(): Promise<void> }> {
  const server: Server = createServer((_, response) => response.end('<!doctype html><title>engine interop</title>'))
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done))
  const address = server.address()
  if (!address || typeof address !== 'object') throw new Error('no address')
  return { url: `http://127.0.0.1:${address.port}/`, close: () => new Promise((done) => server.close(() => done())) }
}

export interface PageSide {
  audio: boolean
  video: boolean
  iceServers: RTCIceServer[]
  relay: boolean
}

/** A peer connection in the page, sending the fake devices asked for, its events kept in `window`. */
export async function openPagePeer(page: Page, side: PageSide): Promise<void> {
  await page.evaluate(async ({ audio, video, iceServers, relay }) => {
    const pc = new RTCPeerConnection({ iceServers, iceTransportPolicy: relay ? 'relay' : 'all' })
    const state = { pc, candidates: [] as (RTCIceCandidateInit | null)[], tracks: [] as { kind: string; streams: string[] }[] }
    pc.onicecandidate = (e) => state.candidates.push(e.candidate ? e.candidate.toJSON() : null)
    pc.ontrack = (e) => state.tracks.push({ kind: e.track.kind, streams: e.streams.map((s) => s.id) })
    if (audio || video) {
      const stream = await navigator.mediaDevices.getUserMedia({ audio, video })
      for (const track of stream.getTracks()) pc.addTrack(track, stream)
    }
    Object.assign(window, { __interop: state })
  }, side)
}

type InteropWindow = {
  __interop: { pc: RTCPeerConnection; candidates: (RTCIceCandidateInit | null)[]; tracks: { kind: string; streams: string[] }[] }
}

/** Candidates flow both ways until each side has said it gathered all of its own. */
export async function exchangeCandidates(page: Page, engine: EnginePeer): Promise<void> {
  let fromPage = 0
  let pageDone = false
  let engineDone = false
  const deadline = Date.now() + 30_000
  while ((!pageDone || !engineDone) && Date.now() < deadline) {
    const candidates = await page.evaluate(() => (window as unknown as InteropWindow).__interop.candidates)
    for (; fromPage < candidates.length; ++fromPage) {
      const c = candidates[fromPage]
      if (c === null || c === undefined) pageDone = true
      else engine.send({ cmd: 'candidate', candidate: c.candidate, sdpMid: c.sdpMid, sdpMLineIndex: c.sdpMLineIndex })
    }
    while (!engineDone) {
      const found = engine.seen.find((e) => e.event === 'candidate' && !(e as { delivered?: boolean }).delivered)
      if (!found) break
      ;(found as { delivered?: boolean }).delivered = true
      if (found.candidate === null) engineDone = true
      else
        await page.evaluate(
          (c) => (window as unknown as InteropWindow).__interop.pc.addIceCandidate(c),
          found.candidate as RTCIceCandidateInit,
        )
    }
    await new Promise((r) => setTimeout(r, 100))
  }
}

export const pageTracks = (page: Page) => page.evaluate(() => (window as unknown as InteropWindow).__interop.tracks)

export const pageOffer = (page: Page) =>
  page.evaluate(async () => {
    const { pc } = (window as unknown as InteropWindow).__interop
    await pc.setLocalDescription(await pc.createOffer())
    return pc.localDescription!.sdp
  })

export const pageAnswer = (page: Page, offer: string) =>
  page.evaluate(async (sdp) => {
    const { pc } = (window as unknown as InteropWindow).__interop
    await pc.setRemoteDescription({ type: 'offer', sdp })
    await pc.setLocalDescription(await pc.createAnswer())
    return pc.localDescription!.sdp
  }, offer)

export const pageTakeAnswer = (page: Page, answer: string) =>
  page.evaluate((sdp) => (window as unknown as InteropWindow).__interop.pc.setRemoteDescription({ type: 'answer', sdp }), answer)

/** Inbound bytes per kind, video frames decoded and the type of the local candidate of the pair in use, as Chromium counts them. */
export const pageInbound = (page: Page) =>
  page.evaluate(async () => {
    const stats = await (window as unknown as InteropWindow).__interop.pc.getStats()
    const bytes: Record<string, number> = {}
    let pairLocal = ''
    let localType = ''
    let framesDecoded = 0
    stats.forEach((s: Record<string, unknown>) => {
      if (s.type === 'inbound-rtp') bytes[String(s.kind)] = (bytes[String(s.kind)] ?? 0) + Number(s.bytesReceived ?? 0)
      if (s.type === 'inbound-rtp' && s.kind === 'video') framesDecoded += Number(s.framesDecoded ?? 0)
      if (s.type === 'candidate-pair' && s.nominated && s.state === 'succeeded') pairLocal = String(s.localCandidateId)
    })
    stats.forEach((s: Record<string, unknown>) => {
      if (s.id === pairLocal) localType = String(s.candidateType)
    })
    return { bytes, framesDecoded, localType }
  })
