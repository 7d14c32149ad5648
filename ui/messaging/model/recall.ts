// Push events of recalled messages: the record becomes a recall note.
import { updateReply } from '@/db'
import type { PushMessage } from '@/net/push/frame'
import { announce } from './incoming'
import { updateRecall } from './records'

export const RECALL_ACTIONS = ['101', '310'] as const

/** `content` carries the recalled message's server id. */
export async function recallStep(message: PushMessage): Promise<void> {
  const messageId = Number(message.content)
  await updateRecall(messageId, message.action)
  announce({ id: messageId, chatid: Number(message.sender), reset: 2 })
  // The conversation preview may show the recalled message.
  await updateReply()
}
