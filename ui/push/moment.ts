// Moment events carry who they concern; mark them before they are stored.
import type { PushMessage } from '@/net/push/frame'

export interface MomentMessage extends PushMessage {
  unread: number
  /** 1: my moment was commented or praised; 2: another event about me; 0: not about me. */
  isMe: 0 | 1 | 2
}

export function markMoment(message: PushMessage, ownUserId: string): MomentMessage {
  const content = message.content || ''
  const title = message.title || ''
  const extra = message.extra || ''
  const aboutMe = ownUserId !== '' && (extra === ownUserId || title === ownUserId)
  return {
    ...message,
    content,
    title,
    extra,
    unread: 1,
    isMe: aboutMe ? (message.action === '502' ? 1 : 2) : 0,
  }
}
