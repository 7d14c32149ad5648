// Live dispatch of one push message: hand it to its handler, then acknowledge it.
// The acknowledgement comes last: the service forgets an acknowledged message, so
// one acknowledged before its record is stored is lost to a reload or crash.
// Chat messages go through one queue that stores them in arrival order, a batch at a time.
import type { PushMessage } from '@/net/push/frame'
import { needsAcknowledge, routeOf } from './actions'
import { createIngestQueue, type IngestDeps } from './ingest'
import { markMoment } from './moment'

export interface DispatchDeps {
  /** POST /message/receive/{id}?action={action}; rejects when the service did not take it. */
  acknowledge(id: number, action: string): Promise<void>
  /** Acknowledges stored chat messages together (POST /message/receive/batch). */
  acknowledgeRun(messages: PushMessage[]): Promise<void>
  /** The signed-in user's id as decimal text. */
  ownUserId(): string
  signedInElsewhere(message: PushMessage): unknown
  accountDisabled(message: PushMessage): unknown
  notifyNewMessage(message: PushMessage): unknown
  handleMessage(message: PushMessage): unknown
  /** Stores chat messages together, as `handleMessage` one by one would; without it each is handled alone. */
  handleMessageRun?(messages: PushMessage[]): unknown
  handleEvent(message: PushMessage): unknown
  checkCall(message: PushMessage): unknown
}

/** Starts a notice without waiting; its failure costs nothing but the notice. */
function startNotice(run: () => unknown): void {
  try {
    Promise.resolve(run()).catch((error: unknown) => console.error('新消息提醒 处理失败', error))
  } catch (error) {
    console.error('新消息提醒 处理失败', error)
  }
}

/**
 * Starts a handler at once (handlers start in arrival order) and settles when it
 * did; a failure is reported and loses only its own message.
 */
function settle(name: string, run: () => unknown): Promise<boolean> {
  try {
    return Promise.resolve(run()).then(
      () => true,
      (error: unknown) => {
        console.error(`${name} 处理失败`, error)
        return false
      },
    )
  } catch (error) {
    console.error(`${name} 处理失败`, error)
    return Promise.resolve(false)
  }
}

function handleEvent(deps: DispatchDeps, message: PushMessage): Promise<boolean> {
  switch (routeOf(message.action)) {
    case 'officialMessage':
    case 'event':
      return settle('事件', () => deps.handleEvent(message))
    case 'moment':
      return settle('朋友圈事件', () => deps.handleEvent(markMoment(message, deps.ownUserId())))
    default:
      return Promise.resolve(true)
  }
}

async function acknowledge(deps: DispatchDeps, message: PushMessage): Promise<void> {
  try {
    await deps.acknowledge(message.id, message.action)
  } catch (error) {
    // Still listed offline: the next offline read brings it back and storage drops the repeat.
    console.warn('消息确认失败', message.id, error)
  }
}

/** Settles once the message was handled and, when it is to be, acknowledged. */
export type Dispatch = (message: PushMessage) => Promise<void>

export function createDispatcher(deps: DispatchDeps, queueOptions: Pick<IngestDeps, 'schedule' | 'maxBatch'> = {}): Dispatch {
  const run = deps.handleMessageRun
  const queue = createIngestQueue({
    ...queueOptions,
    storeRun: run && ((messages) => run(messages)),
    storeOne: (message) => deps.handleMessage(message),
    acknowledge: (messages) => deps.acknowledgeRun(messages),
  })
  return async (message) => {
    const route = routeOf(message.action)
    switch (route) {
      case 'signedInElsewhere':
        deps.signedInElsewhere(message)
        return
      case 'accountDisabled':
        // Signing out ends this page's requests: acknowledge first.
        await acknowledge(deps, message)
        deps.accountDisabled(message)
        return
      case 'chatMessage':
        startNotice(() => deps.notifyNewMessage(message))
        return queue.push(message)
      case 'ownMessageCopy':
        return queue.push(message)
      case 'call':
        // Calls ring now, whatever is still being stored.
        if ((await settle('通话', () => deps.checkCall(message))) && needsAcknowledge(message.action)) await acknowledge(deps, message)
        return
      default: {
        if (route === 'officialMessage') startNotice(() => deps.notifyNewMessage(message))
        // A recall or receipt right behind its message finds it stored; later messages do not wait.
        await queue.before()
        const handled = await handleEvent(deps, message)
        if (handled && needsAcknowledge(message.action)) await acknowledge(deps, message)
      }
    }
  }
}
