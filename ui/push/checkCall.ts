// Routes call signalling from the push channel to the call views.
import type { PushMessage } from '@/net/push/frame'
import type { BusEvents } from '@/shell/bus'

/** A call signal from the push channel, named for the call views. */
export interface CallSignal {
  type: string
  message: PushMessage
}

declare module '@/shell/bus' {
  interface BusEvents {
    dialedRtcBus: { rtcType: string; userId: string }
    groupRtcBus: CallSignal
    rtcMessage: CallSignal
  }
}

type CallEvent = 'dialedRtcBus' | 'groupRtcBus' | 'rtcMessage'

/** The "rtcMessage" type of each call action that is not an invitation. */
export const RTC_MESSAGE_TYPES: Readonly<Record<string, string>> = {
  '902': 'acceptRtc',
  '903': 'rejectCall',
  '904': 'busyCall',
  '905': 'handleUp',
  '906': 'cancelCall',
  '907': 'transmitIce',
  '908': 'acceptOffer',
  '909': 'answer',
  '912': 'acceptRtc',
  '913': 'rejectCall',
  '914': 'busyCall',
  '915': 'voiceSwitch',
  '916': 'cameraSwitch',
  '917': 'addGroup',
  '918': 'quitRtc',
  '919': 'cancelCall',
  '920': 'acceptOffer',
  '921': 'answer',
  '922': 'transmitIce',
  '923': 'timeOut',
  '924': 'handleUp',
  '925': 'voiceDisable',
  '926': 'voiceResume',
  '928': 'otherAccept',
  '929': 'otherReject',
  '930': 'groupOtherAccept',
  '931': 'groupOtherReject',
}

const DIALED_TYPES: Readonly<Record<string, string>> = { '900': 'voiced', '901': 'videod' }
const GROUP_INVITATION_TYPES: Readonly<Record<string, string>> = { '910': 'groupRtcVoice', '911': 'groupRtcVideo' }

export interface CallRoutingDeps {
  /** A call rings, dials or runs (the store's `onLine` is truthy). */
  inCall(): boolean
  /**
   * This page shows calls of the kind. An invitation it cannot show is left to the user's other
   * devices: it neither rings here nor raises the busy flag, which nothing here would clear again.
   */
  canRing(kind: 'single' | 'group'): boolean
  setOnline(online: boolean): void
  setCallId(userId: number): void
  /** POST /webrtc/busy {targetId}. */
  answerBusy(targetId: string): Promise<unknown>
  /** POST /webrtc/group/busy {tag}. */
  answerGroupBusy(tag: string): Promise<unknown>
  emit<K extends CallEvent>(event: K, payload: BusEvents[K]): void
}

export function createCheckCall(deps: CallRoutingDeps): (message: PushMessage) => Promise<void> {
  return async (message) => {
    const dialed = DIALED_TYPES[message.action]
    if (dialed) {
      if (deps.inCall()) {
        await deps.answerBusy(message.sender)
        return
      }
      if (!deps.canRing('single')) return
      deps.emit('dialedRtcBus', { rtcType: dialed, userId: message.sender })
      deps.setOnline(true)
      deps.setCallId(Number(message.sender))
      return
    }
    const invitation = GROUP_INVITATION_TYPES[message.action]
    if (invitation) {
      if (deps.inCall()) {
        await deps.answerGroupBusy(message.extra)
        return
      }
      if (!deps.canRing('group')) return
      deps.emit('groupRtcBus', { type: invitation, message })
      deps.setOnline(true)
      return
    }
    const type = RTC_MESSAGE_TYPES[message.action]
    if (type) deps.emit('rtcMessage', { type, message })
  }
}
