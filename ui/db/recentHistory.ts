// At sign-in, the recent conversations and their last page of history come
// from the service, so a new device does not start with an empty list and a
// device that was away gets what its other devices took in. Records go
// through the same storage as offline messages (`Messages`, `Replys`).
import { recentConversations } from '@/net/api/messages'
import type { PushMessage } from '@/net/push/frame'
import { storedDeviceId } from '@/net/push/device'
import { isOk, type PushRecord } from '@/net/types'
import { database } from './connection'
import { asPushMessage, handleRun } from './offline'

const GROUP_ACTIONS = new Set(['3', '4'])

/**
 * A history record as the push channel would have delivered it to me: my own
 * sends as the copies "109"/"320", everything already read (the service keeps
 * unread ones in the offline list). A recalled record is left out.
 */
export function asHistoryMessage(record: PushRecord, me: string): PushMessage | null {
  if (Number(record.revoked) === 1) return null
  const message = asPushMessage(record)
  const mine = GROUP_ACTIONS.has(message.action) ? message.extra === me : message.sender === me
  const read = { unread: 0 }
  if (message.action === '0')
    return mine
      ? { ...message, ...read, action: '109', extra: message.receiver }
      : { ...message, ...read, extra: '' }
  if (GROUP_ACTIONS.has(message.action))
    return mine && message.action === '3' ? { ...message, ...read, action: '320', receiver: me } : { ...message, ...read }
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
