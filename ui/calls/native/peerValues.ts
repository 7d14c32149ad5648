// The values a peer connection hands out: session descriptions, ICE candidates, the events that
// carry candidates and tracks, and the stats report.
import type { HostStats } from './rtcCommands'
import type { NativeMediaStream, NativeMediaStreamTrack } from './tracks'

export class NativeSessionDescription {
  readonly type: RTCSdpType
  readonly sdp: string

  constructor(init: RTCSessionDescriptionInit) {
    this.type = init.type
    this.sdp = init.sdp ?? ''
  }

  toJSON(): RTCSessionDescriptionInit {
    return { type: this.type, sdp: this.sdp }
  }
}

const UFRAG = / ufrag (\S+)/

export class NativeIceCandidate {
  readonly candidate: string
  readonly sdpMid: string | null
  readonly sdpMLineIndex: number | null
  readonly usernameFragment: string | null

  constructor(init: RTCIceCandidateInit = {}) {
    if (init.sdpMid == null && init.sdpMLineIndex == null) throw new TypeError('候选地址缺少 sdpMid 与 sdpMLineIndex')
    this.candidate = init.candidate ?? ''
    this.sdpMid = init.sdpMid ?? null
    this.sdpMLineIndex = init.sdpMLineIndex ?? null
    this.usernameFragment = init.usernameFragment ?? UFRAG.exec(this.candidate)?.[1] ?? null
  }

  toJSON(): RTCIceCandidateInit {
    return { candidate: this.candidate, sdpMid: this.sdpMid, sdpMLineIndex: this.sdpMLineIndex, usernameFragment: this.usernameFragment }
  }
}

export class NativeIceEvent extends Event {
  constructor(readonly candidate: NativeIceCandidate | null) {
    super('icecandidate')
  }
}

export interface NativeReceiver {
  readonly track: NativeMediaStreamTrack
}

export class NativeTrackEvent extends Event {
  constructor(
    readonly track: NativeMediaStreamTrack,
    readonly streams: readonly NativeMediaStream[],
    readonly receiver: NativeReceiver,
  ) {
    super('track')
  }
}

/** An RTCStatsReport: a read-only map from each stats object's id to it. */
export function statsReport(entries: HostStats[]): ReadonlyMap<string, HostStats> {
  return new Map(entries.map((entry) => [entry.id, { ...entry }]))
}
