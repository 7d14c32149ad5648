// At sign-in, the recent conversations and their last page of history come
// from the service, so a new device does not start with an empty list and a
// device that was away gets what its other devices took in. Records go
// through the same storage as offline messages (`Messages`, `Replys`).
import { recentConversations } from '@/net/api/messages'
import type { PushMessage } from '@/net/push/frame'
import { storedDeviceId } from '@/net/push/device'
import { isOk, type PushRecord } from '@/net/types'
import { Action, isGroupAction } from '@/messaging/model/codes'
import { database } from './connection'
import { asPushMessage, handleRun } from './offline'

/**
 * A history record as the push channel would have delivered it to me: my own
 * sends as the copies "109"/"320", everything already read (the service keeps
 * unread ones in the offline list). A recalled record is left out.
 */
export function asHistoryMessage(record: PushRecord, me: string): PushMessage | null {
  if (Number(record.revoked) === 1) return null
  const message = asPushMessage(record)
  const mine = isGroupAction(message.action) ? message.extra === me : message.sender === me
  const read = { unread: 0 }
  if (message.action === Action.chat)
    return mine ? { ...message, ...read, action: Action.ownChatCopy, extra: message.receiver } : { ...message, ...read, extra: '' }
  if (isGroupAction(message.action))
    return mine && message.action === Action.group
      ? { ...message, ...read, action: Action.ownGroupCopy, receiver: me }
      : { ...message, ...read }
  return null
}

/** The newest service id stored here; the service sends only what is newer. */
async function newestStoredId(): Promise<number> {
  const newest = await database().table('Messages').orderBy('messageId').last()
  const id = Number(newest?.messageId)
  return Number.isFinite(id) ? id : 0
}

export async function loadRecentHistory(me: number): Promise<void> {
  const answer = await recentConversations(await newestStoredId(), storedDeviceId())
  if (!isOk(answer)) throw new Error(`读取最近会话失败：${answer.message ?? answer.code}`)
  const messages = (answer.data ?? [])
    .flatMap((conversation) => conversation.messageList)
    .map((record) => asHistoryMessage(record, String(me)))
    .filter((message): message is PushMessage => message !== null)
    .sort((a, b) => a.timestamp - b.timestamp || a.id - b.id)
  await handleRun(messages)
}
