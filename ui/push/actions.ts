// Action codes of push messages: which are acknowledged and where each goes.
import { Action, CHAT_ACTIONS } from '@/messaging/model/codes'

/** Actions that are never acknowledged one by one. */
export const notHandleCode: ReadonlySet<number> = new Set([999, ...range(902, 909), ...range(912, 931), 108, 109, 320, 321])

function range(from: number, to: number): number[] {
  return Array.from({ length: to - from + 1 }, (_, i) => from + i)
}

export function needsAcknowledge(action: string): boolean {
  return !notHandleCode.has(Number(action))
}

/** Bounds are compared as text, which matches numeric order for three-digit codes. */
export function inActionRange(action: string, low: string, high: string): boolean {
  return action >= low && action <= high
}

export type PushRoute =
  | 'signedInElsewhere'
  | 'accountDisabled'
  | 'chatMessage' // new-message notice, then handleMessage
  | 'ownMessageCopy' // handleMessage only
  | 'officialMessage' // new-message notice, then handleEvent
  | 'event' // handleEvent
  | 'moment' // marked, then handleEvent (awaited)
  | 'call' // checkCall
  | 'none'

export function routeOf(action: string): PushRoute {
  if (action === Action.signedInElsewhere) return 'signedInElsewhere'
  if (action === Action.accountDisabled) return 'accountDisabled'
  if (CHAT_ACTIONS.includes(action)) return 'chatMessage'
  if (inActionRange(action, '100', '199')) return action === Action.ownChatCopy ? 'ownMessageCopy' : 'event'
  if (inActionRange(action, '200', '299')) return action === Action.official ? 'officialMessage' : 'event'
  if (inActionRange(action, '300', '399')) return action === Action.ownGroupCopy ? 'ownMessageCopy' : 'event'
  if (inActionRange(action, '400', '499')) return 'event'
  if (inActionRange(action, '500', '599')) return 'moment'
  if (inActionRange(action, '900', '997')) return 'call'
  return 'none'
}
