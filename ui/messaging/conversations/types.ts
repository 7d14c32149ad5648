// Shapes this feature passes around. Rows come from the query layer as plain records.
import type { Row } from '@/db'

/** A message as it reaches the conversation update: raw (push, offline) or stored. */
export interface MessageLike {
  id?: unknown
  messageId?: unknown
  action?: unknown
  sender?: unknown
  receiver?: unknown
  extra?: unknown
  content?: unknown
  title?: unknown
  timestamp?: unknown
  createTime?: unknown
  createtime?: unknown
  age?: unknown
  unread?: unknown
}

/** A `Replys` row, possibly joined with its last message. */
export type ReplyEntry = Row & {
  id: number
  sender: number
  receiver: number
  type: ConversationType
  action: string
}

export type ConversationType = 'chat' | 'group' | 'system' | 'official'

/** Mention marker stored in an entry's `symbols`. */
export interface MentionMarker {
  action: '3'
  extra: number
  isClick: 0
  isT: 1
  sender: '3'
}

export const asNumber = (value: unknown): number => Number(value)

/** `timestamp`, else `createTime` (or the stored `createtime`). */
export function messageTime(t: MessageLike): number {
  const value = t.timestamp ?? t.createTime ?? t.createtime
  return Number(value ?? 0)
}

/** The server id of a message: `messageId` of a stored record, else `id` of a raw one. */
export function serverId(t: MessageLike): number {
  return Number(t.messageId ?? t.id)
}
