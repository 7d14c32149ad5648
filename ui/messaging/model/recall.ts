// Push events of recalled messages: the record becomes a recall note.
import { updateReply } from '@/db'
import type { PushMessage } from '@/net/push/frame'
import { announce } from './incoming'
import { holdRecall, takeRecall } from './lateEffects'
import { getMsg, updateRecall } from './records'

/**
 * `content` carries the recalled message's server id. A recall right behind its
 * original can overtake it: it is held until the original is stored.
 */
export async function recallStep(message: PushMessage): Promise<void> {
  const messageId = Number(message.content)
  holdRecall(messageId, message.action)
  const stored = await getMsg(messageId)
  const action = stored && Number(stored.messageId) === messageId ? takeRecall(messageId) : undefined
  if (action) await updateRecall(messageId, action)
  announce({ id: messageId, chatid: Number(message.sender), reset: 2 })
  // The conversation preview may show the recalled message.
  await updateReply()
}
