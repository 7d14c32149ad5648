// What one forward request carries, and the local copies it turns into once the service answers.
import type { Row } from '@/db'
import { Action, assembleMessage, type MessageRecord, type RawMessage } from '@/messaging/model'
import { mediaUrl } from '@/messaging/views'
import type { ChatAction, ForwardResult, ForwardTarget } from '@/net/api/messages'
import type { PickedItem } from '../picker'
import type { Author } from '@/messaging/outgoing'

export interface ForwardCopy {
  action: ChatAction
  /** Friend or group id: the conversation the copy belongs to. */
  peer: number
  raw: RawMessage
  record: MessageRecord
  /** Absolute address of a picture's thumbnail or a video's cover, kept as the copy's appendix. */
  appendixUrl: string | null
}

export interface ForwardBody {
  content: string
  extra: string
  format: number
  receiver: ForwardTarget[]
}

function parsed(content: unknown): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(String(content))
    return value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : null
  } catch {
    return null
  }
}

/** The content sent: a link or article goes as {title, url}. */
export function forwardContent(record: Row): string {
  const content = String(record.content ?? '')
  if (Number(record.format) !== 6) return content
  const link = parsed(content) ?? {}
  return JSON.stringify({ title: link.title ?? '', url: link.url ?? link.link ?? '' })
}

function appendixUrl(record: Row): string | null {
  const format = Number(record.format)
  if (format !== 1 && format !== 3) return null
  const key = parsed(record.content)?.[format === 1 ? 'thumb' : 'image']
  return key === undefined || key === null || key === '' ? null : mediaUrl(key)
}

/** The raw copy of the forwarded record for one target, made at time `now`. */
export function copyFor(record: Row, target: PickedItem, me: Author, now: number): { action: ChatAction; peer: number; raw: RawMessage } {
  const peer = Number(target.id)
  const common = { content: forwardContent(record), format: Number(record.format), age: 0, fail: 0, unread: 1, loading: 0 }
  const times = { id: now, timestamp: now, createTime: now }
  if (target.type === 'group') {
    const raw = {
      ...common,
      ...times,
      action: Action.group,
      sender: peer,
      receiver: me.id,
      extra: me.id,
      title: JSON.stringify({ name: me.name }),
    }
    return { action: Action.group, peer, raw }
  }
  return { action: Action.chat, peer, raw: { ...common, ...times, action: Action.chat, sender: me.id, receiver: peer, extra: me.id } }
}

/** One request's body and copies; targets marked removed are left out. */
export async function buildForward(
  record: Row,
  targets: readonly PickedItem[],
  me: Author,
  now: number,
): Promise<{ body: ForwardBody; copies: ForwardCopy[] }> {
  const copies: ForwardCopy[] = []
  for (const target of targets) {
    if (Number(target.remove) === 1) continue
    const copy = copyFor(record, target, me, now)
    copies.push({ ...copy, record: await assembleMessage(copy.raw, 1), appendixUrl: appendixUrl(record) })
  }
  const body: ForwardBody = {
    content: forwardContent(record),
    extra: record.extra === undefined || record.extra === null ? '' : String(record.extra),
    format: Number(record.format),
    receiver: copies.map((c) => ({ action: c.action, id: c.peer, age: 0 })),
  }
  return { body, copies }
}

/** The answer item of each copy: same action and same friend (receiver) or group (sender) id. */
export function matchAnswer(
  copies: readonly ForwardCopy[],
  answer: readonly ForwardResult[],
): { copy: ForwardCopy; result: ForwardResult }[] {
  const out: { copy: ForwardCopy; result: ForwardResult }[] = []
  for (const copy of copies) {
    const target = copy.action === Action.group ? copy.raw.sender : copy.raw.receiver
    const result = answer.find((item) => String(item.action) === copy.action && Number(item.id) === Number(target))
    if (result) out.push({ copy, result })
  }
  return out
}
