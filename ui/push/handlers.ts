// Entry points of the push handlers. The features that own each kind of event
// register their step here; the live dispatcher and the offline sync both call
// handleMessage and handleEvent.
import type { PushMessage } from '@/net/push/frame'

export type PushHandler<M extends PushMessage = PushMessage> = (message: M) => unknown

const eventSteps = new Map<string, PushHandler>()
let messageHandler: PushHandler | null = null
let messageRunHandler: ((messages: PushMessage[]) => unknown) | null = null
let newMessageNotice: PushHandler | null = null

/** Registers the step of `handleEvent` for these actions; returns its removal. */
export function registerEventStep(actions: readonly string[], step: PushHandler): () => void {
  for (const action of actions) eventSteps.set(action, step)
  return () => {
    for (const action of actions) if (eventSteps.get(action) === step) eventSteps.delete(action)
  }
}

/** Registers `handleMessage`: store a chat message and update its conversation. */
export function registerMessageHandler(handler: PushHandler): () => void {
  messageHandler = handler
  return () => {
    if (messageHandler === handler) messageHandler = null
  }
}

/** Registers `handleMessageRun`: store consecutive chat messages together, leaving what `handleMessage` one by one leaves. */
export function registerMessageRunHandler(handler: (messages: PushMessage[]) => unknown): () => void {
  messageRunHandler = handler
  return () => {
    if (messageRunHandler === handler) messageRunHandler = null
  }
}

/** Registers the new-message notice (sound, pop-up, tray flash, desktop notification). */
export function registerNewMessageNotice(notice: PushHandler): () => void {
  newMessageNotice = notice
  return () => {
    if (newMessageNotice === notice) newMessageNotice = null
  }
}

/** One step per event action; actions without a step have no effect. */
export async function handleEvent(message: PushMessage): Promise<void> {
  const step = eventSteps.get(message.action)
  if (step) await step(message)
}

export async function handleMessage(message: PushMessage): Promise<void> {
  if (!messageHandler) throw new Error(`没有消息处理程序，消息 ${message.id} 未保存`)
  await messageHandler(message)
}

/** Without a run handler the messages are handled one by one. */
export async function handleMessageRun(messages: PushMessage[]): Promise<void> {
  if (messageRunHandler) {
    await messageRunHandler(messages)
    return
  }
  for (const message of messages) await handleMessage(message)
}

/** Runs the registered notice; until the notifications feature registers one, messages arrive silently. */
export async function notifyNewMessage(message: PushMessage): Promise<void> {
  if (newMessageNotice) await newMessageNotice(message)
}
