// Call records are chat entries of the call actions (900 and above, except the
// group-call invitations 910 and 911).
import { currentViewer, isCallRecordAction } from '@/messaging/model'
import { bus } from '@/shell/bus'
import { toast } from '@/shell/feedback'
import { store } from '@/shell/store'

export function isCallRecord(item: { action?: number | string }): boolean {
  return isCallRecordAction(item.action)
}

/** The other party of a one-to-one record. */
export function callPeer(item: { sender?: number | string; receiver?: number | string }, me = currentViewer().id): number {
  const sender = Number(item.sender)
  return sender === me ? Number(item.receiver) : sender
}

export type CallMedium = 'voice' | 'video'

/**
 * Every place that starts a one-to-one call asks through here: while a call rings, dials or runs
 * (the busy flag), it refuses with a toast and starts nothing.
 */
export function requestCall(rtcType: CallMedium, userId: number): boolean {
  if (store.state.user.onLine) {
    toast('error', BUSY_TEXT)
    return false
  }
  bus.emit('callRtcBus', { rtcType, userId })
  return true
}

export const BUSY_TEXT = '当前正在通话中'
