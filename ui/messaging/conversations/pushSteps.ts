// Push events this feature handles: read receipts ("100", "321") and typing ("108").
import type { PushMessage } from '@/net/push/frame'
import { registerEventStep } from '@/push/handlers'
import { bus } from '@/shell/bus'
import { currentRoute } from './current'
import { receiptsArrived } from './modelParts'
import { setReadCount, updateUnRead } from './readState'

function idsOf(content: string): number[] {
  return content
    .split(',')
    .map((id) => id.trim())
    .filter((id) => id !== '')
    .map(Number)
    .filter((id) => !Number.isNaN(id))
}

function announce(ids: number[], chatid: string): void {
  for (const id of ids) bus.emit('updateMessageList', { id, chatid: Number(chatid), reset: 2 })
}

/**
 * "100": the peer read my one-to-one messages. A receipt can come before the answer to my
 * send, while my record still has its temporary id: it then waits for the id.
 */
export async function onPeerRead(message: PushMessage): Promise<void> {
  const ids = idsOf(message.content)
  await receiptsArrived('peer', ids, Date.now(), updateUnRead)
  announce(ids, message.sender)
}

/** "321": a member read my group messages; each receipt counts once more. */
export async function onGroupRead(message: PushMessage): Promise<void> {
  const ids = idsOf(message.content)
  await receiptsArrived('group', ids, Date.now(), setReadCount)
  announce(ids, message.sender)
}

/** "108": the peer is typing; only the open one-to-one conversation with them shows it. */
export function onTyping(message: PushMessage): void {
  const route = currentRoute()
  if (String(route.action) === '0' && String(route.id) === String(message.sender)) {
    bus.emit('entering', { chatid: message.sender })
  }
}

export function registerConversationSteps(): () => void {
  const removals = [
    registerEventStep(['100'], onPeerRead),
    registerEventStep(['321'], onGroupRead),
    registerEventStep(['108'], onTyping),
  ]
  return () => removals.forEach((remove) => remove())
}
