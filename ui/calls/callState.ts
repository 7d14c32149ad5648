// The states of a one-to-one call on one client, and which event moves it where.
// Plain data in, plain data out: the call window carries the steps out.

export type CallPhase = 'Idle' | 'Dialling' | 'Ringing' | 'Accepted' | 'Negotiating' | 'Connected' | 'Closing'

/** The kind of a one-to-one call and the local user's side: "voice"/"video" call out, "voiced"/"videod" were called. */
export type RtcType = 'voice' | 'video' | 'voiced' | 'videod'

export type PeerEnding = 'handleUp' | 'cancelCall' | 'rejectCall' | 'busyCall'

export type CallEvent =
  | { type: 'start' }
  | { type: 'incoming' }
  /** The callee accepted (caller side, "acceptRtc"). */
  | { type: 'accepted' }
  /** The local user pressed accept (callee side). */
  | { type: 'acceptPressed' }
  /** The caller's offer arrived (callee side, "acceptOffer"). */
  | { type: 'offer' }
  | { type: 'remoteMedia' }
  | { type: 'hangUpPressed' }
  | { type: 'mediaFailed' }
  | { type: 'ringTimeout' }
  | { type: 'peerEnded'; how: PeerEnding }
  | { type: 'elsewhere'; how: 'otherAccept' | 'otherReject' }
  | { type: 'closed' }

/** What ending a call locally tells the peer: a hang-up after media, a reject by the callee, a cancel by the caller. */
export type LocalEnding = 'hangup' | 'reject' | 'cancel'

export interface CallStep {
  to: CallPhase
  /** The call ends here: by whom and how (a record is written unless it ended on another device). */
  end?: { by: 'me'; how: LocalEnding } | { by: 'peer'; how: PeerEnding } | { by: 'elsewhere'; how: 'otherAccept' | 'otherReject' }
}

export const isCaller = (rtcType: RtcType | null): boolean => rtcType === 'voice' || rtcType === 'video'
export const isVideo = (rtcType: RtcType | null): boolean => rtcType === 'video' || rtcType === 'videod'

const OPEN: readonly CallPhase[] = ['Dialling', 'Ringing', 'Accepted', 'Negotiating', 'Connected']

export const isOpen = (phase: CallPhase): boolean => OPEN.includes(phase)

/** How a local end reads in each open state: cancel before the callee took it, reject on the callee side, hang-up once media flowed. */
const LOCAL_ENDING: Partial<Record<CallPhase, LocalEnding>> = {
  Dialling: 'cancel',
  Negotiating: 'cancel',
  Ringing: 'reject',
  Accepted: 'reject',
  Connected: 'hangup',
}

/** Local media can fail only while it is being obtained, before any media flowed. */
const MEDIA_PHASES: readonly CallPhase[] = ['Dialling', 'Ringing', 'Accepted']

/** The step an event makes from a state; null when the event means nothing there (it is dropped). */
export function transition(phase: CallPhase, event: CallEvent): CallStep | null {
  switch (event.type) {
    case 'start':
      return phase === 'Idle' ? { to: 'Dialling' } : null
    case 'incoming':
      return phase === 'Idle' ? { to: 'Ringing' } : null
    case 'accepted':
      return phase === 'Dialling' ? { to: 'Negotiating' } : null
    case 'acceptPressed':
      return phase === 'Ringing' ? { to: 'Accepted' } : null
    case 'offer':
      return phase === 'Accepted' ? { to: 'Accepted' } : null
    case 'remoteMedia':
      return phase === 'Negotiating' || phase === 'Accepted' ? { to: 'Connected' } : null
    case 'hangUpPressed': {
      const how = LOCAL_ENDING[phase]
      return how ? { to: 'Closing', end: { by: 'me', how } } : null
    }
    case 'mediaFailed': {
      const how = LOCAL_ENDING[phase]
      return how && MEDIA_PHASES.includes(phase) ? { to: 'Closing', end: { by: 'me', how } } : null
    }
    case 'ringTimeout':
      return phase === 'Dialling' ? { to: 'Closing', end: { by: 'me', how: 'cancel' } } : null
    case 'peerEnded':
      return isOpen(phase) ? { to: 'Closing', end: { by: 'peer', how: event.how } } : null
    case 'elsewhere':
      return phase === 'Ringing' ? { to: 'Closing', end: { by: 'elsewhere', how: event.how } } : null
    case 'closed':
      return phase === 'Closing' ? { to: 'Idle' } : null
  }
}
