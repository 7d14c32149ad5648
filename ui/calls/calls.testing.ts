// Fakes for the call window's tests: media tracks and streams, a peer connection that records what
// it was asked, and dependencies that log every request, toast, tone and stored record.
import type { PushMessage } from '@/net/push'
import type { RawMessage } from '@/messaging/model'
import type { CallFlags, CallWindowDeps, SignalAnswer } from './callWindow'

export class FakeTrack {
  enabled = true
  stopped = false
  constructor(
    readonly kind: 'audio' | 'video',
    readonly id = `${kind}-${Math.random().toString(16).slice(2)}`,
  ) {}
  stop(): void {
    this.stopped = true
  }
  getSettings(): MediaTrackSettings {
    return { deviceId: `${this.kind}-device` }
  }
}

export class FakeStream {
  private tracks: FakeTrack[]
  constructor(tracks: FakeTrack[]) {
    this.tracks = [...tracks]
  }
  getTracks(): FakeTrack[] {
    return [...this.tracks]
  }
  getAudioTracks(): FakeTrack[] {
    return this.tracks.filter((t) => t.kind === 'audio')
  }
  getVideoTracks(): FakeTrack[] {
    return this.tracks.filter((t) => t.kind === 'video')
  }
  addTrack(track: FakeTrack): void {
    this.tracks.push(track)
  }
  removeTrack(track: FakeTrack): void {
    this.tracks = this.tracks.filter((t) => t !== track)
  }
}

export const streamOf = (...kinds: ('audio' | 'video')[]) => new FakeStream(kinds.map((k) => new FakeTrack(k)))

/** A peer connection that logs its calls in `steps` (shared with the deps' log when given). */
export class FakePeer {
  ontrack: ((event: RTCTrackEvent) => void) | null = null
  onicecandidate: ((event: RTCPeerConnectionIceEvent) => void) | null = null
  signalingState: RTCSignalingState = 'stable'
  localDescription: RTCSessionDescriptionInit | null = null
  remoteDescription: RTCSessionDescriptionInit | null = null
  closed = false
  added: FakeTrack[] = []
  candidates: RTCIceCandidateInit[] = []
  senders: { track: FakeTrack | null; replaceTrack(t: FakeTrack): Promise<void> }[] = []
  constructor(
    readonly config: unknown,
    private readonly log: unknown[][],
  ) {}
  addTrack(track: FakeTrack): void {
    this.added.push(track)
    this.log.push(['addTrack', track.kind])
    const sender = {
      track: track as FakeTrack | null,
      replaceTrack: async (next: FakeTrack) => {
        sender.track = next
      },
    }
    this.senders.push(sender)
  }
  getSenders() {
    return this.senders
  }
  async createOffer(): Promise<RTCSessionDescriptionInit> {
    this.log.push(['createOffer', this.added.map((t) => t.kind)])
    return { type: 'offer', sdp: 'offer-sdp' }
  }
  async createAnswer(): Promise<RTCSessionDescriptionInit> {
    this.log.push(['createAnswer', this.added.map((t) => t.kind)])
    return { type: 'answer', sdp: 'answer-sdp' }
  }
  async setLocalDescription(description: RTCSessionDescriptionInit): Promise<void> {
    this.localDescription = description
    if (description.type === 'offer') this.signalingState = 'have-local-offer'
    else this.signalingState = 'stable'
  }
  async setRemoteDescription(description: RTCSessionDescriptionInit): Promise<void> {
    this.log.push(['setRemoteDescription', description.type, description.sdp])
    this.remoteDescription = description
    this.signalingState = description.type === 'offer' ? 'have-remote-offer' : 'stable'
  }
  async addIceCandidate(candidate: RTCIceCandidateInit): Promise<void> {
    this.log.push(['addIceCandidate', candidate.candidate])
    this.candidates.push(candidate)
  }
  close(): void {
    this.closed = true
    this.log.push(['close'])
  }
  /** The browser found a local candidate. */
  gather(init: RTCIceCandidateInit): void {
    this.onicecandidate?.({ candidate: { candidate: init.candidate, toJSON: () => init } } as unknown as RTCPeerConnectionIceEvent)
  }
  /** Remote media arrived. */
  receive(stream: FakeStream, track = stream.getTracks()[0]): void {
    this.ontrack?.({ track, streams: [stream] } as unknown as RTCTrackEvent)
  }
}

export interface Deferred<T> {
  promise: Promise<T>
  resolve(value: T): void
  reject(error: unknown): void
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void
  let reject!: (error: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

export const ME = 1

export interface CallHarness {
  deps: CallWindowDeps
  /** Requests, toasts, tones, records and peer steps, in order. */
  log: unknown[][]
  peers: FakePeer[]
  records: { record: RawMessage; mine: boolean }[]
  toasts: string[]
  /** The media each getMedia call hands out; by default a fresh stream of the asked kinds. */
  media: (constraints: MediaStreamConstraints) => Promise<FakeStream>
  streams: FakeStream[]
  flags: { onLine: boolean | 2; callId: number | string; rtcTime: string }
}

const ok: SignalAnswer = { code: 200 }

/** Dependencies over plain fakes; `flags` defaults to a plain object, or the given store-backed flags. */
export function callHarness(flags?: CallFlags): CallHarness {
  const log: unknown[][] = []
  const h: CallHarness = {
    log,
    peers: [],
    records: [],
    toasts: [],
    streams: [],
    flags: { onLine: false, callId: -1, rtcTime: '' },
    media: async (constraints) => {
      const kinds: ('audio' | 'video')[] = []
      if (constraints.audio) kinds.push('audio')
      if (constraints.video) kinds.push('video')
      return streamOf(...kinds)
    },
    deps: undefined as unknown as CallWindowDeps,
  }
  const request =
    (name: string) =>
    (...args: unknown[]) => {
      log.push([name, ...args])
      return Promise.resolve(ok)
    }
  h.deps = {
    signalling: {
      callVoice: request('/webrtc/voice'),
      callVideo: request('/webrtc/video'),
      acceptCall: request('/webrtc/accept'),
      rejectCall: request('/webrtc/reject'),
      cancelCall: request('/webrtc/cancel'),
      hangupCall: request('/webrtc/hangup'),
      sendOffer: request('/webrtc/transmit/offer'),
      sendAnswer: request('/webrtc/transmit/answer'),
      sendIce: request('/webrtc/transmit/ice'),
    },
    flags: flags ?? {
      online: () => h.flags.onLine,
      setOnline: (v) => void (h.flags.onLine = v),
      callId: () => h.flags.callId,
      setCallId: (id) => void (h.flags.callId = id),
      rtcTime: () => h.flags.rtcTime,
      setRtcTime: (t) => void (h.flags.rtcTime = t),
    },
    tones: {
      startRing: (rtcType) => log.push(['ring', rtcType]),
      stopRing: () => log.push(['stopRing']),
      playHangup: () => log.push(['hangupTone']),
    },
    createPeer: () => {
      const peer = new FakePeer({}, log)
      h.peers.push(peer)
      return peer as unknown as RTCPeerConnection
    },
    getMedia: async (constraints) => {
      const stream = await h.media(constraints)
      h.streams.push(stream)
      return stream as unknown as MediaStream
    },
    peerName: async (id) => (id === 7 ? '小七' : ''),
    meId: () => ME,
    storeRecord: async (record, mine) => {
      h.records.push({ record, mine })
      log.push(['record', JSON.parse(String(record.content)).text])
    },
    toast: (_kind, text) => {
      h.toasts.push(text)
      log.push(['toast', text])
    },
    schedule: (run, ms) => {
      const timer = setTimeout(run, ms)
      return () => clearTimeout(timer)
    },
    ringTimeoutMs: () => 60_000,
    report: () => {},
  }
  return h
}

export function signal(action: string, sender: number | string, content = ''): PushMessage {
  return { id: 0, action, content, sender: String(sender), receiver: String(ME), extra: '', title: '', format: '', timestamp: 0 }
}

/** Only the entries of the log with these names. */
export const only = (log: unknown[][], ...names: string[]) => log.filter((entry) => names.includes(String(entry[0])))
