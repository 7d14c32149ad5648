// RTCPeerConnection over the host's call engine. The standard's constructor and addTrack are
// synchronous while the host answers later, so every operation of one connection runs in call
// order through one queue behind the host's `rtc|peer_create`.
import { hostConfiguration } from './configuration'
import { defineEventHandlers } from './eventHandlers'
import { OperationQueue } from './operationQueue'
import {
  NativeIceCandidate,
  NativeIceEvent,
  NativeSessionDescription,
  NativeTrackEvent,
  statsReport,
  type NativeReceiver,
} from './peerValues'
import { rtc, type DescriptionOutcome, type HostStats, type PeerStates } from './rtcCommands'
import { onPeerEvent, rtcEventsReady, type PeerEvent } from './rtcEvents'
import { NativeMediaStream, NativeMediaStreamTrack } from './tracks'

type Handler<E extends Event = Event> = ((event: E) => unknown) | null

const closedError = () => new DOMException('通话连接已关闭', 'InvalidStateError')
// What the standard does with an operation whose connection closed meanwhile: it never settles.
const never = <T>() => new Promise<T>(() => {})
const report = (what: string) => (e: unknown) => console.error(what, e)

// The order the standard fires them in when one answer changes several.
const STATE_EVENTS: [keyof PeerStates, string][] = [
  ['signaling', 'signalingstatechange'],
  ['iceGathering', 'icegatheringstatechange'],
  ['iceConnection', 'iceconnectionstatechange'],
  ['connection', 'connectionstatechange'],
]

type Side = 'local' | 'remote'
type DescribedType = Exclude<RTCSdpType, 'rollback'> | null

export class NativeRtpSender {
  constructor(
    private current: NativeMediaStreamTrack | null,
    private readonly kind: string,
    private readonly senderId: Promise<string>,
    private readonly enqueue: (host: (peerId: string) => Promise<unknown>) => Promise<unknown>,
  ) {}

  get track(): NativeMediaStreamTrack | null {
    return this.current
  }

  async replaceTrack(track: NativeMediaStreamTrack | null): Promise<void> {
    if (track && track.kind !== this.kind) throw new TypeError('通话媒体轨道类型不符')
    await this.enqueue(async (peerId) => rtc.peerReplaceTrack({ peerId, senderId: await this.senderId, trackId: track?.id ?? null }))
    this.current = track
  }
}

export class NativePeerConnection extends EventTarget {
  declare onicecandidate: Handler<NativeIceEvent>
  declare ontrack: Handler<NativeTrackEvent>
  declare onconnectionstatechange: Handler
  declare oniceconnectionstatechange: Handler
  declare onsignalingstatechange: Handler
  declare onicegatheringstatechange: Handler

  private readonly configuration: RTCConfiguration
  private readonly queue: OperationQueue<string>
  private peerId: string | null = null
  private closed = false
  private states: PeerStates = { signaling: 'stable', connection: 'new', iceConnection: 'new', iceGathering: 'new' }
  private local: NativeSessionDescription | null = null
  private remote: NativeSessionDescription | null = null
  // The type of each side's description, and of the last ones both sides agreed on (a rollback goes back to them).
  private types: Record<Side, DescribedType> = { local: null, remote: null }
  private agreed: Record<Side, DescribedType> = { local: null, remote: null }
  private readonly senders: NativeRtpSender[] = []
  private readonly receivers: NativeReceiver[] = []
  private readonly remoteStreams = new Map<string, NativeMediaStream>()
  private stopEvents: () => void = () => {}

  constructor(configuration: RTCConfiguration = {}) {
    super()
    const host = hostConfiguration(configuration)
    this.configuration = { ...configuration }
    const created = rtcEventsReady()
      .then(() => rtc.peerCreate(host))
      .then(({ peerId, states }) => {
        this.peerId = peerId
        if (this.closed) {
          rtc.peerClose(peerId).catch(report('通话连接关闭失败'))
          return peerId
        }
        this.stopEvents = onPeerEvent(peerId, (event) => this.onEvent(event))
        this.applyStates(states)
        return peerId
      })
    created.catch(report('通话连接创建失败'))
    this.queue = new OperationQueue(created)
  }

  get signalingState(): RTCSignalingState {
    return this.states.signaling
  }
  get connectionState(): RTCPeerConnectionState {
    return this.states.connection
  }
  get iceConnectionState(): RTCIceConnectionState {
    return this.states.iceConnection
  }
  get iceGatheringState(): RTCIceGatheringState {
    return this.states.iceGathering
  }
  get localDescription(): NativeSessionDescription | null {
    return this.local
  }
  get remoteDescription(): NativeSessionDescription | null {
    return this.remote
  }

  getConfiguration(): RTCConfiguration {
    return { ...this.configuration }
  }

  createOffer(): Promise<RTCSessionDescriptionInit> {
    return this.run(
      (peerId) => rtc.peerCreateOffer(peerId),
      ({ type, sdp }) => ({ type, sdp }),
    )
  }

  createAnswer(): Promise<RTCSessionDescriptionInit> {
    return this.run(
      (peerId) => rtc.peerCreateAnswer(peerId),
      ({ type, sdp }) => ({ type, sdp }),
    )
  }

  /** Without an SDP the connection makes the offer or answer its state calls for, as the standard's does. */
  setLocalDescription(description: RTCLocalSessionDescriptionInit = {}): Promise<void> {
    return this.run(
      async (peerId) => {
        let type = description.type
        let sdp = description.sdp ?? ''
        if (type !== 'rollback' && !sdp) {
          const answering = this.states.signaling === 'have-remote-offer' || this.states.signaling === 'have-local-pranswer'
          const made =
            (type ?? (answering ? 'answer' : 'offer')) === 'offer' ? await rtc.peerCreateOffer(peerId) : await rtc.peerCreateAnswer(peerId)
          ;({ type, sdp } = made)
        }
        const settled = type ?? 'offer'
        return { type: settled, outcome: await rtc.peerSetLocal({ peerId, type: settled, sdp }) }
      },
      ({ type, outcome }) => this.described('local', type, outcome),
    )
  }

  setRemoteDescription(description: RTCSessionDescriptionInit): Promise<void> {
    const type = description?.type
    if (!type) return Promise.reject(new TypeError('远端描述缺少类型'))
    return this.run(
      (peerId) => rtc.peerSetRemote({ peerId, type, sdp: description.sdp ?? '' }),
      (outcome) => this.described('remote', type, outcome),
    )
  }

  /** `null` or an empty candidate marks the end of the peer's candidates: the host needs no word of it. */
  addIceCandidate(candidate: RTCIceCandidateInit | null = null): Promise<void> {
    if (candidate?.candidate && candidate.sdpMid == null && candidate.sdpMLineIndex == null) {
      return Promise.reject(new TypeError('候选地址缺少 sdpMid 与 sdpMLineIndex'))
    }
    return this.run(async (peerId) => {
      if (!this.remote) throw new DOMException('尚无远端描述', 'InvalidStateError')
      if (!candidate?.candidate) return
      await rtc.peerAddCandidate({
        peerId,
        candidate: candidate.candidate,
        sdpMid: candidate.sdpMid ?? null,
        sdpMLineIndex: candidate.sdpMLineIndex ?? null,
      })
    })
  }

  addTrack(track: NativeMediaStreamTrack, ...streams: NativeMediaStream[]): NativeRtpSender {
    if (this.closed) throw closedError()
    if (!(track instanceof NativeMediaStreamTrack)) throw new TypeError('通话媒体轨道不属于通话引擎')
    if (this.senders.some((s) => s.track === track)) throw new DOMException('该媒体轨道已在发送', 'InvalidAccessError')
    const streamId = streams[0]?.id ?? ''
    const senderId = this.run(async (peerId) => (await rtc.peerAddTrack({ peerId, trackId: track.id, streamId })).senderId)
    senderId.catch(report('通话媒体轨道添加失败'))
    const sender = new NativeRtpSender(track, track.kind, senderId, (host) => this.run(host))
    this.senders.push(sender)
    return sender
  }

  getSenders(): NativeRtpSender[] {
    return [...this.senders]
  }

  getReceivers(): NativeReceiver[] {
    return [...this.receivers]
  }

  /** A closed connection has no host side any more: its report is empty. */
  getStats(): Promise<ReadonlyMap<string, HostStats>> {
    if (this.closed) return Promise.resolve(statsReport([]))
    return this.run((peerId) => rtc.peerStats(peerId), statsReport)
  }

  close(): void {
    if (this.closed) return
    this.closed = true
    this.states = { ...this.states, signaling: 'closed', connection: 'closed', iceConnection: 'closed' }
    this.stopEvents()
    for (const receiver of this.receivers) receiver.track.endHere()
    if (this.peerId) rtc.peerClose(this.peerId).catch(report('通话连接关闭失败'))
  }

  /**
   * Runs a host step in the queue and applies its answer before the next step starts. Called on a
   * closed connection it rejects; a step whose connection closes while it waits never settles, as
   * the standard's operations do.
   */
  private run<R, T = R>(host: (peerId: string) => Promise<R>, apply: (answer: R) => T = (answer) => answer as unknown as T): Promise<T> {
    if (this.closed) return Promise.reject(closedError())
    return this.queue.run(async (peerId) => {
      if (this.closed) return never<T>()
      let answer: R
      try {
        answer = await host(peerId)
      } catch (e) {
        if (this.closed) return never<T>()
        throw e
      }
      return this.closed ? never<T>() : apply(answer)
    })
  }

  private described(side: Side, type: RTCSdpType, outcome: DescriptionOutcome): void {
    if (type === 'rollback') this.types[side] = this.agreed[side]
    else this.types[side] = type
    this.local = outcome.localSdp ? new NativeSessionDescription({ type: this.types.local ?? 'offer', sdp: outcome.localSdp }) : null
    this.remote = outcome.remoteSdp ? new NativeSessionDescription({ type: this.types.remote ?? 'offer', sdp: outcome.remoteSdp }) : null
    if (outcome.states.signaling === 'stable') this.agreed = { ...this.types }
    this.applyStates(outcome.states)
  }

  private applyStates(next: PeerStates): void {
    if (this.closed) return
    const changed = STATE_EVENTS.filter(([key]) => next[key] !== this.states[key])
    this.states = { ...next }
    for (const [, type] of changed) {
      if (this.closed) return
      this.dispatchEvent(new Event(type))
    }
  }

  private onEvent(event: PeerEvent): void {
    if (this.closed) return
    switch (event.type) {
      case 'states':
        this.applyStates(event.states)
        return
      case 'icecandidate':
        this.dispatchEvent(new NativeIceEvent(event.candidate ? new NativeIceCandidate(event.candidate) : null))
        return
      case 'track':
        this.onTrack(event)
        return
    }
  }

  private onTrack({ track: info, streamIds }: Extract<PeerEvent, { type: 'track' }>): void {
    const known = this.receivers.find((r) => r.track.id === info.id)
    const receiver = known ?? { track: new NativeMediaStreamTrack(info, 'remote') }
    if (!known) this.receivers.push(receiver)
    const streams = streamIds.map((id) => {
      const stream = this.remoteStreams.get(id) ?? new NativeMediaStream([], id)
      this.remoteStreams.set(id, stream)
      stream.addTrack(receiver.track)
      return stream
    })
    this.dispatchEvent(new NativeTrackEvent(receiver.track, streams, receiver))
  }
}
defineEventHandlers(NativePeerConnection, [
  'icecandidate',
  'track',
  'connectionstatechange',
  'iceconnectionstatechange',
  'signalingstatechange',
  'icegatheringstatechange',
])
