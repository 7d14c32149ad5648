import { isGroupAction } from './codes'
import type { ChatType } from './types'

/** Conversation type of a message, by the numeric value of its action code. */
export function chatType(record: { action?: number | string }): ChatType {
  const action = Number(record.action)
  if (action === 0 || (action >= 100 && action <= 199)) return 'chat'
  if (action === 2) return 'system'
  if (isGroupAction(action) || (action >= 300 && action <= 398)) return 'group'
  if (action >= 200 && action <= 299) return 'official'
  return 'chat'
}
