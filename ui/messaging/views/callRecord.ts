// Call records are chat entries of the call actions (900 and above, except the
// group-call invitations 910 and 911).
import { currentViewer, isCallRecordAction } from '@/messaging/model'

export function isCallRecord(item: { action?: number | string }): boolean {
  return isCallRecordAction(item.action)
}

/** The other party of a one-to-one record. */
export function callPeer(item: { sender?: number | string; receiver?: number | string }, me = currentViewer().id): number {
  const sender = Number(item.sender)
  return sender === me ? Number(item.receiver) : sender
}
