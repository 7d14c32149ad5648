// The one-to-one call window's logic: one call at a time, its peer connection and local media, the
// signalling requests, the tones, the busy flags and the record the call leaves. The view reads
// `CallView`; the browser, the service and the store come in through `CallWindowDeps`.
import type { RawMessage } from '@/messaging/model'
import type { PushMessage } from '@/net/push'
import { calleeCandidate, callerCandidate, candidateFrom } from './candidates'
import { recordFor } from './callRecords'
import {
  isCaller,
  isOpen,
  isVideo,
  transition,
  type CallEvent,
  type CallPhase,
  type CallStep,
  type PeerEnding,
  type RtcType,
} from './callState'

export const RING_TIMEOUT_MS = 60_000
export const CLOSING_MS = 1500
export const MEDIA_FAILURE_TOAST_MS = 5000

export const TEXTS = {
  busy: '当前正在通话中',
  mediaFailed: '请检查摄像头',
  timedOut: '正在取消通话',
  answeredElsewhere: '已经在其他设备接听',
} as const

const PEER_TOASTS: Record<PeerEnding, string> = {
  handleUp: '对方开始挂断电话',
  cancelCall: '对方取消呼叫',
  busyCall: '对方忙线中',
  rejectCall: '对方拒绝通话',
}

export interface CallView {
  phase: CallPhase
  visible: boolean
  rtcType: RtcType | null
  userId: number | null
  /** The peer's name from the local user table ('' for someone not in it). */
  username: string
  /** Shrunk to the small dock at the bottom right. */
  shrunk: boolean
  localStream: MediaStream | null
  remoteStream: MediaStream | null
  microphoneOn: boolean
  cameraOn: boolean
}

export function initialCallView(): CallView {
  return {
    phase: 'Idle',
    visible: false,
    rtcType: null,
    userId: null,
    username: '',
    shrunk: false,
    localStream: null,
    remoteStream: null,
    microphoneOn: true,
    cameraOn: true,
  }
}

/** The service's answer as far as the call reads it. */
export interface SignalAnswer {
  code: number | string
  message?: string
}

export interface CallSignalling {
  callVoice(peer: number): Promise<SignalAnswer>
  callVideo(peer: number): Promise<SignalAnswer>
  acceptCall(peer: number): Promise<SignalAnswer>
  rejectCall(peer: number): Promise<SignalAnswer>
  cancelCall(peer: number, type: 0 | 1): Promise<SignalAnswer>
  hangupCall(peer: number): Promise<SignalAnswer>
  sendOffer(peer: number, sdp: string): Promise<SignalAnswer>
  sendAnswer(peer: number, sdp: string): Promise<SignalAnswer>
  sendIce(peer: number, candidate: string): Promise<SignalAnswer>
}

/** The store's call flags. */
export interface CallFlags {
  online(): boolean | 2
  setOnline(value: boolean | 2): void
  callId(): number | string
  setCallId(id: number): void
  rtcTime(): string
  setRtcTime(text: string): void
}

export interface CallTones {
  startRing(rtcType: string): unknown
  stopRing(): unknown
  playHangup(): unknown
}

export interface CallWindowDeps {
  signalling: CallSignalling
  flags: CallFlags
  tones: CallTones
  createPeer(): RTCPeerConnection
  getMedia(constraints: MediaStreamConstraints): Promise<MediaStream>
  peerName(userId: number): Promise<string>
  meId(): number
  /** Stores a call record as a chat message; `mine` when the local user ended the call. */
  storeRecord(record: RawMessage, mine: boolean): Promise<unknown>
  toast(kind: 'error' | 'warning', text: string, durationMs?: number): void
  /** Runs `run` once after `ms`; the answer cancels it. */
  schedule(run: () => void, ms: number): () => void
  ringTimeoutMs(): number
  report(what: string, e: unknown): void
}

const noop = () => {}

function stopTracks(stream: MediaStream | null): void {
  for (const track of stream?.getTracks() ?? []) {
    try {
      track.stop()
    } catch {
      // a track that cannot be stopped is over already
    }
  }
}

export class CallWindow {
  private peer: RTCPeerConnection | null = null
  /** Numbers each call, so that a late answer of an earlier call's promise changes nothing. */
  private serial = 0
  /** Candidates that came before the description they belong to. */
  private pendingCandidates: RTCIceCandidateInit[] = []
  private remoteDescribed = false
  private localMedia: Promise<MediaStream | null> = Promise.resolve(null)
  private cancelRingTimeout: () => void = noop
  private cancelClosing: () => void = noop

  constructor(
    readonly view: CallView,
    private readonly deps: CallWindowDeps,
  ) {}

  /** A start button asked for a call; false when another call rings, dials or runs. */
  call(rtcType: 'voice' | 'video', userId: number): boolean {
    if (this.view.phase === 'Closing') this.finishClosing()
    if (this.deps.flags.online() || this.view.phase !== 'Idle') {
      this.deps.toast('error', TEXTS.busy)
      return false
    }
    // Dialling is busy too: a call that comes in meanwhile is answered busy.
    this.deps.flags.setOnline(true)
    this.open({ type: 'start' }, rtcType, userId)
    return true
  }

  /** An incoming call that `checkCall` let through (it raises the flags itself). */
  ring(rtcType: 'voiced' | 'videod', userId: number): void {
    if (this.view.phase === 'Closing') this.finishClosing()
    this.open({ type: 'incoming' }, rtcType, userId)
  }

  accept(): void {
    const userId = this.view.userId
    if (userId === null || !this.move({ type: 'acceptPressed' })) return
    void this.deps.tones.stopRing()
    this.deps.flags.setOnline(2)
    this.send('接听', this.deps.signalling.acceptCall(userId))
  }

  hangUp(): void {
    this.endLocally({ type: 'hangUpPressed' })
  }

  /** A call event from `checkCall`. Events while no call is open, or from anyone but the peer, are dropped. */
  onSignal(type: string, message: PushMessage): void {
    if (!isOpen(this.view.phase)) return
    if (type === 'otherAccept' || type === 'otherReject') {
      this.endedElsewhere(type)
      return
    }
    // A signal from someone else belongs to a call that was answered busy.
    if (Number(message.sender) !== this.view.userId) return
    switch (type) {
      case 'acceptRtc':
        this.onAccepted()
        return
      case 'answer':
        void this.applyAnswer(message.content)
        return
      case 'acceptOffer':
        void this.applyOffer(message.content)
        return
      case 'transmitIce':
        this.addRemoteCandidate(message.content)
        return
      case 'handleUp':
      case 'cancelCall':
      case 'rejectCall':
      case 'busyCall':
        this.peerEnded(type, message)
        return
    }
  }

  setShrunk(on: boolean): void {
    this.view.shrunk = on
  }

  setMicrophone(on: boolean): void {
    this.view.microphoneOn = on
    // The voice panel switches every local track, the video panel only its sound.
    const tracks = isVideo(this.view.rtcType) ? this.view.localStream?.getAudioTracks() : this.view.localStream?.getTracks()
    for (const track of tracks ?? []) track.enabled = on
  }

  setCamera(on: boolean): void {
    this.view.cameraOn = on
    for (const track of this.view.localStream?.getVideoTracks() ?? []) track.enabled = on
  }

  /** Sends another microphone or camera from now on, in place of the one in use. */
  async switchDevice(kind: 'audio' | 'video', deviceId: string): Promise<void> {
    const serial = this.serial
    const stream = this.view.localStream
    if (!stream || !this.peer) return
    const fresh = await this.deps.getMedia({ [kind]: { deviceId: { exact: deviceId } } })
    const [track] = kind === 'audio' ? fresh.getAudioTracks() : fresh.getVideoTracks()
    if (!track || !this.live(serial) || this.view.localStream !== stream) {
      stopTracks(fresh)
      return
    }
    track.enabled = kind === 'audio' ? this.view.microphoneOn : this.view.cameraOn
    const old = kind === 'audio' ? stream.getAudioTracks()[0] : stream.getVideoTracks()[0]
    const sender = this.peer.getSenders().find((s) => s.track !== null && s.track === old)
    if (sender) await sender.replaceTrack(track)
    else this.peer.addTrack(track, stream)
    if (old) {
      stream.removeTrack(old)
      old.stop()
    }
    stream.addTrack(track)
  }

  /** The window goes away (sign-out, page closed): a call still open ends as if hung up, at once. */
  dispose(): void {
    if (isOpen(this.view.phase)) this.hangUp()
    this.finishClosing()
  }

  private live(serial: number): boolean {
    return serial === this.serial && isOpen(this.view.phase)
  }

  private move(event: CallEvent): CallStep | null {
    const step = transition(this.view.phase, event)
    if (step) this.view.phase = step.to
    return step
  }

  private send(what: string, answer: Promise<SignalAnswer>): void {
    answer.then(
      (a) => {
        if (a && Number(a.code) !== 200 && a.message) this.deps.toast('error', a.message)
      },
      (e: unknown) => this.deps.report(`通话${what}请求失败`, e),
    )
  }

  private open(event: CallEvent, rtcType: RtcType, userId: number): void {
    if (!this.move(event)) return
    const serial = ++this.serial
    Object.assign(this.view, { ...initialCallView(), phase: this.view.phase, visible: true, rtcType, userId })
    this.deps.flags.setRtcTime('')
    this.deps.peerName(userId).then(
      (name) => {
        if (serial === this.serial) this.view.username = name
      },
      (e: unknown) => this.deps.report('通话对方查找失败', e),
    )
    void this.deps.tones.startRing(rtcType)
    if (isCaller(rtcType)) this.cancelRingTimeout = this.deps.schedule(() => this.timedOut(serial), this.deps.ringTimeoutMs())
    const peer = this.deps.createPeer()
    this.peer = peer
    this.remoteDescribed = false
    this.pendingCandidates = []
    peer.ontrack = (event) => this.onTrack(serial, event)
    peer.onicecandidate = (event) => this.onLocalCandidate(serial, event.candidate)
    this.localMedia = this.obtainMedia(serial, peer, rtcType, userId)
  }

  // The callee's camera and microphone are live while it rings; the caller rings the peer once its own are.
  private async obtainMedia(serial: number, peer: RTCPeerConnection, rtcType: RtcType, userId: number): Promise<MediaStream | null> {
    let stream: MediaStream
    try {
      stream = await this.deps.getMedia({ audio: true, video: isVideo(rtcType) })
    } catch (e) {
      if (!this.live(serial)) return null
      this.deps.report('通话本地媒体获取失败', e)
      this.deps.toast('error', TEXTS.mediaFailed, MEDIA_FAILURE_TOAST_MS)
      this.endLocally({ type: 'mediaFailed' })
      return null
    }
    if (!this.live(serial)) {
      stopTracks(stream)
      return null
    }
    this.view.localStream = stream
    for (const track of stream.getTracks()) peer.addTrack(track, stream)
    if (rtcType === 'voice') this.send('呼叫', this.deps.signalling.callVoice(userId))
    else if (rtcType === 'video') this.send('呼叫', this.deps.signalling.callVideo(userId))
    return stream
  }

  private timedOut(serial: number): void {
    if (serial !== this.serial || this.view.phase !== 'Dialling') return
    this.deps.toast('error', TEXTS.timedOut)
    this.endLocally({ type: 'ringTimeout' })
  }

  private onAccepted(): void {
    if (!this.move({ type: 'accepted' })) return
    this.cancelRingTimeout()
    const serial = this.serial
    const peer = this.peer
    const userId = this.view.userId
    if (!peer || userId === null) return
    void (async () => {
      const offer = await peer.createOffer()
      await peer.setLocalDescription(offer)
      if (this.live(serial)) this.send('提议', this.deps.signalling.sendOffer(userId, peer.localDescription?.sdp ?? offer.sdp ?? ''))
    })().catch((e: unknown) => this.deps.report('通话提议生成失败', e))
  }

  private async applyOffer(sdp: string): Promise<void> {
    if (!this.move({ type: 'offer' })) return
    this.deps.flags.setOnline(2)
    const serial = this.serial
    const peer = this.peer
    const userId = this.view.userId
    // The answer carries the local tracks: wait until they are added.
    await this.localMedia
    if (!peer || userId === null || !this.live(serial)) return
    try {
      await peer.setRemoteDescription({ type: 'offer', sdp })
      this.remoteDescribed = true
      this.flushCandidates(peer)
      const answer = await peer.createAnswer()
      await peer.setLocalDescription(answer)
      if (this.live(serial)) this.send('应答', this.deps.signalling.sendAnswer(userId, peer.localDescription?.sdp ?? answer.sdp ?? ''))
    } catch (e) {
      this.deps.report('通话提议无法应用', e)
    }
  }

  private async applyAnswer(sdp: string): Promise<void> {
    const peer = this.peer
    if (!peer || peer.signalingState !== 'have-local-offer') return
    try {
      await peer.setRemoteDescription({ type: 'answer', sdp })
      this.remoteDescribed = true
      this.flushCandidates(peer)
    } catch (e) {
      this.deps.report('通话应答无法应用', e)
    }
  }

  private addRemoteCandidate(content: unknown): void {
    const candidate = candidateFrom(content)
    if (!candidate || !this.peer) return
    if (!this.remoteDescribed) {
      this.pendingCandidates.push(candidate)
      return
    }
    this.peer.addIceCandidate(candidate).catch((e: unknown) => this.deps.report('通话候选地址无法应用', e))
  }

  private flushCandidates(peer: RTCPeerConnection): void {
    for (const candidate of this.pendingCandidates.splice(0)) {
      peer.addIceCandidate(candidate).catch((e: unknown) => this.deps.report('通话候选地址无法应用', e))
    }
  }

  private onLocalCandidate(serial: number, candidate: RTCIceCandidate | null): void {
    const userId = this.view.userId
    if (!candidate?.candidate || userId === null || !this.live(serial)) return
    const init = candidate.toJSON()
    const content = isCaller(this.view.rtcType) ? callerCandidate(init) : calleeCandidate(init)
    this.send('候选地址', this.deps.signalling.sendIce(userId, content))
  }

  private onTrack(serial: number, event: RTCTrackEvent): void {
    if (!this.live(serial)) return
    const current = this.view.remoteStream
    if (current) {
      if (!current.getTracks().includes(event.track)) current.addTrack(event.track)
      return
    }
    this.view.remoteStream = event.streams[0] ?? new MediaStream([event.track])
    if (this.move({ type: 'remoteMedia' })) void this.deps.tones.stopRing()
  }

  private endLocally(event: CallEvent): void {
    const userId = this.view.userId
    const rtcType = this.view.rtcType
    const step = this.move(event)
    if (!step?.end || step.end.by !== 'me' || userId === null || rtcType === null) return
    const rtcTime = this.deps.flags.rtcTime()
    this.teardown()
    this.deps.flags.setOnline(false)
    const { signalling } = this.deps
    if (step.end.how === 'hangup') this.send('挂断', signalling.hangupCall(userId))
    else if (step.end.how === 'reject') this.send('拒绝', signalling.rejectCall(userId))
    else this.send('取消', signalling.cancelCall(userId, isVideo(rtcType) ? 1 : 0))
    this.writeRecord(step.end, rtcType, userId, rtcTime)
    this.closeWindow()
  }

  private peerEnded(how: PeerEnding, message: PushMessage): void {
    const { flags } = this.deps
    // The callee who accepted hears its caller's busy answer to someone else: not this call's end.
    if (how === 'busyCall' && Number(message.sender) === Number(flags.callId()) && flags.online() === 2) return
    const userId = this.view.userId
    const rtcType = this.view.rtcType
    const step = this.move({ type: 'peerEnded', how })
    if (!step?.end || userId === null || rtcType === null) return
    const rtcTime = flags.rtcTime()
    this.teardown()
    this.deps.toast('error', PEER_TOASTS[how])
    this.writeRecord(step.end, rtcType, userId, rtcTime)
    this.closeWindow()
  }

  private endedElsewhere(how: 'otherAccept' | 'otherReject'): void {
    if (!this.move({ type: 'elsewhere', how })) return
    this.teardown()
    if (how === 'otherAccept') this.deps.toast('error', TEXTS.answeredElsewhere)
    this.deps.flags.setOnline(false)
    this.deps.flags.setCallId(-1)
    this.closeWindow()
  }

  private writeRecord(end: NonNullable<CallStep['end']>, rtcType: RtcType, peerId: number, rtcTime: string): void {
    this.deps.flags.setOnline(false)
    this.deps.flags.setCallId(-1)
    const record = recordFor(end, { rtcType, peerId, meId: this.deps.meId(), rtcTime })
    if (record) this.deps.storeRecord(record, end.by === 'me').catch((e: unknown) => this.deps.report('通话记录保存失败', e))
  }

  private teardown(): void {
    this.cancelRingTimeout()
    this.cancelRingTimeout = noop
    void this.deps.tones.stopRing()
    const peer = this.peer
    this.peer = null
    if (peer) {
      peer.ontrack = null
      peer.onicecandidate = null
      peer.close()
    }
    stopTracks(this.view.localStream)
    this.pendingCandidates = []
  }

  private closeWindow(): void {
    void this.deps.tones.playHangup()
    this.cancelClosing = this.deps.schedule(() => this.finishClosing(), CLOSING_MS)
  }

  private finishClosing(): void {
    this.cancelClosing()
    this.cancelClosing = noop
    if (this.view.phase === 'Closing') this.move({ type: 'closed' })
    stopTracks(this.view.localStream)
    Object.assign(this.view, initialCallView(), { phase: this.view.phase })
    this.deps.flags.setRtcTime('')
  }
}
