// Fetches the messages that arrived while no window was connected and runs
// them through the handlers in order; one acknowledgement covers the batch.
import { offlineMessages, receiveAll } from '@/net/api/messages'
import type { PushMessage } from '@/net/push/frame'
import { isOk, type PushRecord } from '@/net/types'
import { storedDeviceId } from '@/net/push/device'
import { CHAT_ACTIONS, OWN_COPY_ACTIONS } from '@/messaging/model/codes'
import { inActionRange } from '@/push/actions'
import { handleEvent, handleMessage } from '@/push/handlers'
import { markMoment } from '@/push/moment'
import { ownUserId } from './connection'

// Copies of my own sends from another device are stored like the live ones.
const MESSAGE_ACTIONS: ReadonlySet<string> = new Set([...CHAT_ACTIONS, ...OWN_COPY_ACTIONS])
const EVENT_RANGES = [
  ['100', '199'],
  ['200', '299'],
  ['300', '399'],
  ['400', '499'],
  ['900', '998'],
] as const

const text = (value: unknown): string => (value === undefined || value === null ? '' : String(value))

/** The listed record in the shape the push channel delivers. */
export function asPushMessage(record: PushRecord): PushMessage {
  return {
    ...record,
    id: Number(record.id),
    action: text(record.action),
    content: text(record.content),
    sender: text(record.sender),
    receiver: text(record.receiver),
    extra: text(record.extra),
    title: text(record.title),
    format: text(record.format),
    timestamp: Number(record.timestamp ?? record.createTime ?? 0),
  }
}

type OfflineRoute = 'message' | 'event' | 'moment' | 'skip'

/** Offline routing: no notices, call events go to the event steps, "999" is skipped. */
export function offlineRoute(action: string): OfflineRoute {
  if (MESSAGE_ACTIONS.has(action)) return 'message'
  if (inActionRange(action, '500', '599')) return 'moment'
  if (EVENT_RANGES.some(([low, high]) => inActionRange(action, low, high))) return 'event'
  return 'skip'
}

/** Handles consecutive chat messages together; must leave what `handleMessage` one by one leaves. */
export type MessageRunHandler = (messages: PushMessage[]) => unknown

let messageRun: MessageRunHandler | null = null

/**
 * Registers a handler for runs of consecutive offline chat messages, so that
 * their storage can share transactions. Without one, each message goes to
 * `handleMessage` on its own. Returns its removal.
 */
export function registerOfflineMessageRun(handler: MessageRunHandler): () => void {
  messageRun = handler
  return () => {
    if (messageRun === handler) messageRun = null
  }
}

/** Stores consecutive chat messages as the offline sync does. */
export async function handleRun(run: PushMessage[]): Promise<void> {
  if (run.length === 0) return
  if (messageRun) {
    await messageRun(run)
    return
  }
  for (const message of run) await handleMessage(message)
}

/**
 * Processes the offline list strictly in order, then acknowledges it as a whole.
 * A failed fetch or a failing handler rejects before the acknowledgement, so the
 * server keeps the messages for the next start (stored ones are not stored twice).
 */
async function readOfflineBatch(): Promise<boolean> {
  const answer = await offlineMessages(storedDeviceId())
  if (!isOk(answer)) return false
  const records = answer.data ?? []
  if (records.length === 0) return false
  const ownId = String(ownUserId())
  let run: PushMessage[] = []
  for (const record of records) {
    console.log('--------------------接收离线消息-----------------------')
    const message = asPushMessage(record)
    const route = offlineRoute(message.action)
    if (route === 'message') {
      run.push(message)
      continue
    }
    if (route === 'skip') continue
    await handleRun(run)
    run = []
    await handleEvent(route === 'moment' ? markMoment(message, ownId) : message)
  }
  await handleRun(run)
  // An unacknowledged batch would come back unchanged: read on only after a taken one.
  return isOk(await receiveAll())
}

/** The service hands the list out in batches: read until it comes back empty. */
async function readOfflineList(): Promise<void> {
  while (await readOfflineBatch());
}

let running: Promise<void> | null = null
let again: Promise<void> | null = null

/**
 * Reads the offline list; called at start and after every bind of the push channel,
 * since whatever arrived while no connection was bound is only there. One read at a
 * time: a call during a read gets one more read after it (callers coming together
 * share it), so an event listed after the running read began is not missed.
 */
export function getOfflines(): Promise<void> {
  if (!running) {
    running = readOfflineList().finally(() => (running = null))
    return running
  }
  again ??= running
    .catch(() => undefined)
    .then(() => {
      again = null
      return getOfflines()
    })
  return again
}
