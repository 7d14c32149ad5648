// Outgoing messages: the local record shown at once, its REST send and the answer's effect on it.
import { MessageService, updateReply, type Row } from '@/db'
import {
  assembleMessage,
  emojReplace,
  guid,
  insertMessage,
  isGroupAction,
  isMe,
  parseTitle,
  updateMessageId,
  updateMessageState,
  type RawMessage,
} from '@/messaging/model'
import { sendGroupMessage, sendMessage, type OutgoingMessage } from '@/net/api/messages'
import { bus } from '@/shell/bus'
import { toast } from '@/shell/feedback'
import { buildTitle } from './titleObject'

export const REMOVED_OR_MUTED = '您已被移出、删除或者禁言!'

type SentRecordEntry = (record: RawMessage, peer: string, me: number) => unknown

let entryOf: SentRecordEntry | null = null

/**
 * Registers how a confirmed send joins its conversation entry (`isReply`, which the
 * conversation feature owns). Returns its removal.
 */
export function registerSentRecordEntry(attach: SentRecordEntry): () => void {
  entryOf = attach
  return () => {
    if (entryOf === attach) entryOf = null
  }
}

/** The conversation a message goes to, as the composer sees it when sending. */
export interface Conversation {
  chatid: string
  chataction: string
  /** The conversation entry; `remove` 1 marks a conversation I was removed from. */
  entry: Row | null
  /** Burn-after-reading seconds; 0 off. */
  age: number
  burnEnabled: boolean
}

export interface Author {
  id: number
  name: string
}

export interface Postdata {
  content: string
  format: number
  appendixId?: number
}

export interface Extras {
  cited?: Row | null
  mentionedIds?: number[]
  robotId?: number | string
}

export interface LocalSend {
  localId: number
  message: OutgoingMessage
}

export const isRemoved = (conversation: Conversation) => Number(conversation.entry?.remove) === 1
export const isMuted = (conversation: Conversation) => isGroupAction(conversation.chataction) && Number(conversation.entry?.state) === 1

/** The raw record of a send made at time `now`. */
export function localRecord(post: Postdata, conversation: Conversation, me: Author, extras: Extras, now: number): RawMessage {
  const group = isGroupAction(conversation.chataction)
  const removed = isRemoved(conversation)
  const cited = extras.cited?.messageId
  const title = buildTitle({
    group,
    myName: me.name,
    citedId: cited === undefined || cited === null ? undefined : (cited as number | string),
    mentionedIds: extras.mentionedIds ?? [],
    robotId: extras.robotId,
  })
  const record: RawMessage = {
    id: now,
    action: conversation.chataction,
    sender: group ? conversation.chatid : me.id,
    receiver: group ? me.id : conversation.chatid,
    extra: me.id,
    content: emojReplace(post.content),
    format: post.format,
    timestamp: now,
    createTime: now,
    appendixId: post.appendixId ?? -1,
    unread: 1,
    loading: removed ? 0 : 1,
    fail: removed ? 1 : 0,
    title: JSON.stringify(title),
    uuid: guid(),
  }
  if (conversation.age > 0 && conversation.burnEnabled) record.age = conversation.age
  return record
}

/** Stores the record and announces it, so the chat page shows it before the service answers. */
export async function storeLocal(record: RawMessage, conversation: Conversation): Promise<LocalSend> {
  const localId = await insertMessage(await assembleMessage(record, 1))
  if (localId === null) throw new Error(`local record ${String(record.id)} was not stored`)
  bus.emit('updateMessageList', { id: localId, chatid: conversation.chatid })
  const message: OutgoingMessage = {
    content: String(record.content),
    format: Number(record.format),
    title: String(record.title),
    uuid: String(record.uuid),
  }
  if (record.age) message.age = record.age
  return { localId, message }
}

async function markFailed(localId: number, chatid: string): Promise<void> {
  await updateMessageState(localId, 0, 1)
  bus.emit('updateMessageList', { chatid })
  bus.emit('updateMessageList', { id: localId, chatid })
}

export type DeliveryResult = { ok: true; serverId: string | number; timestamp: number } | { ok: false }

/** Sends a stored record; `reset` 1 moves a resent record to the end of the list. */
export async function deliver(send: LocalSend, conversation: Conversation, me: Author, reset?: 1): Promise<DeliveryResult> {
  if (isRemoved(conversation)) return { ok: false }
  const group = isGroupAction(conversation.chataction)
  const { chatid } = conversation
  let answer
  try {
    const peer = Number(chatid)
    answer = group ? await sendGroupMessage(peer, send.message) : await sendMessage(peer, send.message)
  } catch (cause) {
    console.error('消息发送失败', cause)
    await markFailed(send.localId, chatid)
    return { ok: false }
  }
  if (Number(answer.code) !== 200) {
    // A refusal is shown and fails the record, one-to-one too: left loading it could never be resent.
    if (answer.message) toast('error', String(answer.message))
    await markFailed(send.localId, chatid)
    return { ok: false }
  }
  const serverId = answer.data as string | number
  const timestamp = Number(answer.timestamp)
  await updateMessageId(serverId, send.localId, timestamp)
  const confirmed = {
    ...send.message,
    id: serverId,
    action: conversation.chataction,
    sender: group ? chatid : me.id,
    receiver: group ? me.id : chatid,
    extra: me.id,
    timestamp,
    createTime: timestamp,
  }
  if (entryOf) await entryOf(confirmed, chatid, me.id)
  await updateReply()
  bus.emit('updateMessageList', reset ? { id: send.localId, chatid, reset } : { id: send.localId, chatid })
  return { ok: true, serverId, timestamp }
}

/** The next announcement of a stored record (its confirmation or failure, for an own one). */
function announced(localId: number): { next: Promise<void>; stop(): void } {
  let stop = () => {}
  const next = new Promise<void>((resume) => {
    const heard = (update: unknown) => {
      if ((update as { id?: unknown } | undefined)?.id !== localId) return
      stop()
      resume()
    }
    stop = () => bus.off('updateMessageList', heard)
    bus.on('updateMessageList', heard)
  })
  return { next, stop }
}

/** The stored record once it is no longer an own message awaiting the service. */
async function settled(localId: number): Promise<Row | undefined> {
  for (;;) {
    // Listening before reading: a confirmation in between is not missed.
    const announcement = announced(localId)
    const [row] = await MessageService.getTable({ id: localId })
    if (!row || !isMe(row) || Number(row.loading) !== 1 || Number(row.fail) === 1) {
      announcement.stop()
      return row
    }
    await announcement.next
  }
}

/**
 * Until the service confirms an own message, its `messageId` is its send time, which nobody else
 * knows: a cite of it waits for that confirmation (a picture still uploading, say) and then names
 * the server id, in the request and in the stored record.
 */
async function citeConfirmed(send: LocalSend, cited: Row): Promise<LocalSend> {
  const title = parseTitle(send.message.title)
  if (cited.id === undefined || cited.id === null || title.qt === undefined) return send
  const now = await settled(Number(cited.id))
  if (!now || Number(now.messageId) === Number(title.qt)) return send
  const named = JSON.stringify({ ...title, qt: now.messageId })
  await MessageService.editData(send.localId, { title: named })
  return { ...send, message: { ...send.message, title: named } }
}

/** Builds, stores and sends one message. */
export async function sendNew(
  post: Postdata,
  conversation: Conversation,
  me: Author,
  extras: Extras = {},
  now = Date.now(),
): Promise<{ localId: number; message: OutgoingMessage; result: DeliveryResult }> {
  const stored = await storeLocal(localRecord(post, conversation, me, extras, now), conversation)
  const send = extras.cited ? await citeConfirmed(stored, extras.cited) : stored
  return { localId: send.localId, message: send.message, result: await deliver(send, conversation, me) }
}

/** The record's client id; one stored before client ids existed gets one now, kept for later resends. */
async function clientId(record: Row): Promise<string> {
  if (typeof record.uuid === 'string' && record.uuid) return record.uuid
  const uuid = guid()
  await MessageService.editData(Number(record.id), { uuid })
  return uuid
}

/** Resends a failed record with its own local id; refused while removed or muted. */
export async function resend(record: Row, conversation: Conversation, me: Author): Promise<DeliveryResult> {
  if (isRemoved(conversation) || isMuted(conversation)) {
    toast('warning', REMOVED_OR_MUTED)
    return { ok: false }
  }
  const message: OutgoingMessage = {
    content: String(record.content),
    format: Number(record.format),
    title: String(record.title || '{}'),
    uuid: await clientId(record),
  }
  if (Number(record.age) > 0) message.age = Number(record.age)
  await updateMessageState(Number(record.id), 1, 0)
  return deliver({ localId: Number(record.id), message }, conversation, me, 1)
}
