// The live chat messages of this window, stored in arrival order a batch per transaction and
// acknowledged only after their batch committed: a burst costs one write per batch, not per message.
import type { PushMessage } from '@/net/push/frame'
import { needsAcknowledge } from './actions'

export interface IngestDeps {
  /** Stores the messages together, in order; rejects when they were not all stored. Without it each is stored alone. */
  storeRun?(messages: PushMessage[]): unknown
  /** Stores one message; rejects when it was not stored. */
  storeOne(message: PushMessage): unknown
  /** Acknowledges the stored messages of one batch in one request; rejects when the service did not take it. */
  acknowledge(messages: PushMessage[]): Promise<void>
  /** Runs the next batch soon; not an animation frame, which never comes in a hidden window. */
  schedule?(run: () => void): void
  maxBatch?: number
}

export interface IngestQueue {
  /** Queues a message; settles once it is stored (or failed) and its acknowledgement went out. */
  push(message: PushMessage): Promise<void>
  /** Settles once every message queued before this call is stored or failed. */
  before(): Promise<void>
}

interface Entry {
  message: PushMessage
  done(): void
}

interface Waiter {
  /** Settles when this many messages were handled. */
  handled: number
  resume(): void
}

// A batch's handling after its commit runs as one task per step, so its size bounds the page's longest task.
const MAX_BATCH = 100

export function createIngestQueue(deps: IngestDeps): IngestQueue {
  const schedule = deps.schedule ?? ((run: () => void) => void setTimeout(run, 0))
  const maxBatch = deps.maxBatch ?? MAX_BATCH
  let queued: Entry[] = []
  let draining = false
  let pushed = 0
  let handled = 0
  let waiters: Waiter[] = []

  function countHandled(n: number): void {
    handled += n
    const ready = waiters.filter((w) => w.handled <= handled)
    waiters = waiters.filter((w) => w.handled > handled)
    ready.forEach((w) => w.resume())
  }

  /** One request per stored batch; it leaves while the next batch is already being stored. */
  async function acknowledgeBatch(entries: Entry[]): Promise<void> {
    if (entries.length > 0) {
      try {
        await deps.acknowledge(entries.map((entry) => entry.message))
      } catch (error) {
        // Still listed offline: the next offline read brings them back and storage drops the repeats.
        console.warn('消息确认失败', entries.length, error)
      }
    }
    entries.forEach((entry) => entry.done())
  }

  async function storeAlone(entry: Entry): Promise<boolean> {
    try {
      await deps.storeOne(entry.message)
      return true
    } catch (error) {
      console.error('消息 处理失败', entry.message.id, error)
      return false
    }
  }

  /** The entries stored; after a failed run each is tried alone, so a failure loses only its own message. */
  async function store(batch: Entry[]): Promise<Entry[]> {
    if (deps.storeRun) {
      try {
        await deps.storeRun(batch.map((entry) => entry.message))
        return batch
      } catch (error) {
        console.error(`消息批量保存失败，逐条重试（${batch.length} 条）`, error)
      }
    }
    const stored: Entry[] = []
    for (const entry of batch) if (await storeAlone(entry)) stored.push(entry)
    return stored
  }

  async function drain(): Promise<void> {
    // Messages that arrive while a batch is stored form the next one.
    while (queued.length > 0) {
      const batch = queued.slice(0, maxBatch)
      queued = queued.slice(batch.length)
      const stored = new Set(await store(batch))
      const toAcknowledge: Entry[] = []
      for (const entry of batch) {
        if (stored.has(entry) && needsAcknowledge(entry.message.action)) toAcknowledge.push(entry)
        else entry.done()
      }
      countHandled(batch.length)
      void acknowledgeBatch(toAcknowledge)
    }
    draining = false
  }

  function start(): void {
    if (draining) return
    draining = true
    schedule(() => {
      drain().catch((error: unknown) => {
        draining = false
        console.error('消息队列 处理失败', error)
      })
    })
  }

  return {
    push(message) {
      pushed++
      const done = new Promise<void>((resolve) => queued.push({ message, done: resolve }))
      start()
      return done
    },
    before() {
      if (handled >= pushed) return Promise.resolve()
      return new Promise((resume) => waiters.push({ handled: pushed, resume }))
    },
  }
}
