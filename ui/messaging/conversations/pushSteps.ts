// Push events this feature handles: read receipts ("100", "321") and typing ("108").
import type { PushMessage } from '@/net/push/frame'
import { registerEventStep } from '@/push/handlers'
import { bus } from '@/shell/bus'
import { currentRoute } from './current'
import { Action, receiptsArrived } from './modelParts'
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

/**
 * "321": member `extra` read my group messages; each reader counts once. The records are announced
 * by local id: a server id can equal another record's local id, and the page would refresh that one.
 */
export async function onGroupRead(message: PushMessage): Promise<void> {
  const reader = message.extra === '' ? undefined : Number(message.extra)
  // Held until my record knows its server id when the receipt overtakes the send's answer;
  // announced whenever it is applied.
  await receiptsArrived('group', idsOf(message.content), Date.now(), async (ids, time) => {
    const rows = await setReadCount(ids, time, reader)
    announce(
      rows.map((row) => Number(row.id)),
      message.sender,
    )
  })
}

/** "108": the peer is typing; only the open one-to-one conversation with them shows it. */
export function onTyping(message: PushMessage): void {
  const route = currentRoute()
  if (String(route.action) === Action.chat && String(route.id) === String(message.sender)) {
    bus.emit('entering', { chatid: message.sender })
  }
}

export function registerConversationSteps(): () => void {
  const removals = [
    registerEventStep([Action.peerRead], onPeerRead),
    registerEventStep([Action.groupRead], onGroupRead),
    registerEventStep([Action.typing], onTyping),
  ]
  return () => removals.forEach((remove) => remove())
}
