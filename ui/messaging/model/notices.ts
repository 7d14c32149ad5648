// Messages the client writes itself: friend and group notices and call records.
import { assembleMessage } from './assemble'
import { Action } from './codes'
import { escapeHtml } from './html'
import { announce, chatIdOf } from './incoming'
import { insertMessage } from './records'
import type { MessageRecord, RawMessage } from './types'

/** A name highlighted inside a notice; the name is text, never markup. */
export function spanName(name: string): string {
  return `<span class="text-blue padding-lr-sm">${escapeHtml(name)}</span>`
}

export interface NoticeFields {
  action: string
  /** One-to-one: the author; group: the group id. */
  sender: number
  receiver: number
  /** Group notices: the acting user's id. */
  extra?: number
  /** HTML written by the client; put names in with `spanName`. */
  content: string
  /** The acting user's name, kept in the title. */
  actorName: string
  unread?: number
  time?: number
}

/** A local notice record: its creation time is its `messageId`. */
export function buildNotice(fields: NoticeFields): RawMessage {
  const time = fields.time ?? Date.now()
  return {
    id: time,
    action: fields.action,
    sender: fields.sender,
    receiver: fields.receiver,
    extra: fields.extra ?? '',
    title: JSON.stringify({ name: fields.actorName }),
    content: fields.content,
    format: 0,
    isLocal: 1,
    loading: 0,
    fail: 0,
    unread: fields.unread ?? 1,
    timestamp: time,
    createTime: time,
  }
}

/**
 * Stores a notice and announces it. The conversation entry effects differ per
 * event and stay with the event's handler.
 */
export async function storeNotice(notice: RawMessage, mode: 0 | 1 = 0): Promise<{ record: MessageRecord; localId: number | null }> {
  const record = await assembleMessage(notice, mode)
  const localId = await insertMessage(record)
  if (localId !== null) announce({ id: localId, chatid: chatIdOf(record) })
  return { record, localId }
}

export type CallEnd = '905' | '903' | '906' | '904'

export interface CallEnding {
  action: CallEnd
  text: string
  /** The call window's kind: "voice", "voiced", "video" or "videod". */
  type: string
  peerId: number
  meId: number
  /** True when the local user ended the call. */
  byMe: boolean
  /** Duration text of a hang-up. */
  callTime?: string
  time?: number
}

/** The record a finished one-to-one call leaves in the conversation with the peer. */
export function buildCallRecord(call: CallEnding): RawMessage {
  const time = call.time ?? Date.now()
  return {
    id: time,
    sender: call.byMe ? call.meId : call.peerId,
    receiver: call.byMe ? call.peerId : call.meId,
    action: call.action,
    content: JSON.stringify({ text: call.text, type: call.type }),
    callTime: call.action === Action.callHungUp ? (call.callTime ?? '') : '',
    extra: '',
    format: 0,
    loading: 0,
    fail: 0,
    unread: 0,
    isLocal: 1,
    createTime: time,
  }
}
