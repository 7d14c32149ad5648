// The record a finished one-to-one call leaves in the conversation: its action and its text by who ended it.
import { buildCallRecord, type CallEnd, type RawMessage } from '@/messaging/model'
import type { CallStep, LocalEnding, PeerEnding, RtcType } from './callState'

type Ending = NonNullable<CallStep['end']>

const ACTION_OF: Record<LocalEnding | PeerEnding, CallEnd> = {
  hangup: '905',
  handleUp: '905',
  reject: '903',
  rejectCall: '903',
  cancel: '906',
  cancelCall: '906',
  busyCall: '904',
}

/** The text of each record kind: [ended by me, ended by the peer]. A busy record is only ever the peer's. */
export const RECORD_TEXTS: Record<CallEnd, readonly [string | null, string]> = {
  '905': ['通话结束', '通话结束'],
  '903': ['已拒绝', '对方已拒绝'],
  '906': ['已取消', '对方已取消'],
  '904': [null, '对方正忙'],
}

export interface RecordContext {
  rtcType: RtcType
  peerId: number
  meId: number
  /** The duration counter's text when the call ended ('' before its first tick). */
  rtcTime: string
  time?: number
}

/** The record an ending leaves, or null when it leaves none (answered or rejected on another device). */
export function recordFor(end: Ending, context: RecordContext): RawMessage | null {
  if (end.by === 'elsewhere') return null
  const action = ACTION_OF[end.how]
  const byMe = end.by === 'me'
  const text = RECORD_TEXTS[action][byMe ? 0 : 1]
  if (text === null) return null
  return buildCallRecord({
    action,
    text,
    type: context.rtcType,
    peerId: context.peerId,
    meId: context.meId,
    byMe,
    callTime: context.rtcTime,
    time: context.time,
  })
}

/** The counter's text: hours, minutes and seconds, each two digits at least (hours never wrap). */
export function formatDuration(seconds: number): string {
  const pad = (n: number) => String(n).padStart(2, '0')
  return [Math.floor(seconds / 3600), Math.floor((seconds % 3600) / 60), seconds % 60].map(pad).join(':')
}
