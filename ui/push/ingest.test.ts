import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { PushMessage } from '@/net/push/frame'
import { createIngestQueue, type IngestDeps } from './ingest'

function message(id: number, action = '0'): PushMessage {
  return { id, action, content: `c${id}`, sender: '20', receiver: '12', extra: '', title: '', format: '0', timestamp: id }
}

interface Deferred {
  ids: number[]
  resolve(): void
  reject(error: Error): void
}

/** A queue whose runs, acknowledgements and scheduled turns complete only when the test says so. */
function harness(options: { maxBatch?: number; failingAlone?: number[]; holdAcks?: boolean } = {}) {
  const runs: Deferred[] = []
  const alone: number[] = []
  /** The ids of each acknowledgement request. */
  const acks: number[][] = []
  const heldAcks: Deferred[] = []
  const turns: (() => void)[] = []
  const deps: IngestDeps = {
    storeRun: (messages) => new Promise<void>((resolve, reject) => runs.push({ ids: messages.map((m) => m.id), resolve, reject })),
    storeOne: async (m) => {
      alone.push(m.id)
      if (options.failingAlone?.includes(m.id)) throw new Error('存储失败')
    },
    acknowledge: (messages) => {
      const ids = messages.map((m) => m.id)
      acks.push(ids)
      if (!options.holdAcks) return Promise.resolve()
      return new Promise<void>((resolve, reject) => heldAcks.push({ ids, resolve, reject }))
    },
    schedule: (run) => turns.push(run),
    maxBatch: options.maxBatch,
  }
  const queue = createIngestQueue(deps)
  return {
    queue,
    runs,
    alone,
    acks,
    heldAcks,
    /** The scheduled turn: every message queued so far is taken. */
    turn: async () => {
      turns.splice(0).forEach((run) => run())
      await flush()
    },
  }
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0))

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
  vi.spyOn(console, 'error').mockImplementation(() => undefined)
})
afterEach(() => vi.restoreAllMocks())

describe('acknowledgements', () => {
  it.each([
    { name: 'chat messages', actions: ['0', '2', '3', '4'], acknowledged: [[1, 2, 3, 4]] },
    { name: 'my copies from another device are never acknowledged', actions: ['0', '109', '3', '320'], acknowledged: [[1, 3]] },
    { name: 'a batch of my copies only sends no request', actions: ['109', '320'], acknowledged: [] },
  ])('$name: none before the run committed, then the batch in one request, in arrival order', async ({ actions, acknowledged }) => {
    const { queue, runs, acks, turn } = harness()
    const done = actions.map((action, i) => queue.push(message(i + 1, action)))
    await turn()
    expect(runs.map((r) => r.ids)).toEqual([actions.map((_, i) => i + 1)])
    expect(acks).toEqual([])
    runs[0].resolve()
    await Promise.all(done)
    expect(acks).toEqual(acknowledged)
  })

  it('one request per stored batch, sent while the next batch is already being stored', async () => {
    const { queue, runs, acks, heldAcks, turn } = harness({ holdAcks: true })
    const first = [1, 2, 3].map((id) => queue.push(message(id)))
    await turn()
    runs[0].resolve()
    await flush()
    expect(acks).toEqual([[1, 2, 3]])
    const second = [4, 5].map((id) => queue.push(message(id)))
    await turn()
    expect(runs.map((r) => r.ids)).toEqual([
      [1, 2, 3],
      [4, 5],
    ])
    runs[1].resolve()
    await flush()
    expect(acks).toEqual([
      [1, 2, 3],
      [4, 5],
    ])
    let firstSettled = false
    void Promise.all(first).then(() => (firstSettled = true))
    await flush()
    expect(firstSettled).toBe(false)
    heldAcks.forEach((ack) => ack.resolve())
    await Promise.all([...first, ...second])
  })

  it('a failed acknowledgement is only reported: the message stays offline and its push settles', async () => {
    const { queue, runs, acks, heldAcks, turn } = harness({ holdAcks: true })
    const done = queue.push(message(1))
    await turn()
    runs[0].resolve()
    await flush()
    heldAcks[0].reject(new Error('网络错误'))
    await expect(done).resolves.toBeUndefined()
    expect(acks).toEqual([[1]])
  })
})

describe('batches', () => {
  it('messages arriving while a batch is stored form the next, never over the largest batch; each is handed over once', async () => {
    const { queue, runs, turn } = harness({ maxBatch: 4 })
    for (let id = 1; id <= 3; id++) void queue.push(message(id))
    await turn()
    for (let id = 4; id <= 9; id++) void queue.push(message(id))
    await flush()
    expect(runs.map((r) => r.ids)).toEqual([[1, 2, 3]])
    runs[0].resolve()
    await flush()
    runs[1].resolve()
    await flush()
    runs[2].resolve()
    await flush()
    expect(runs.map((r) => r.ids)).toEqual([
      [1, 2, 3],
      [4, 5, 6, 7],
      [8, 9],
    ])
  })

  it('a batch that failed is stored one by one: only the message that fails again stays unacknowledged', async () => {
    const { queue, runs, alone, acks, turn } = harness({ failingAlone: [2] })
    const done = [1, 2, 3].map((id) => queue.push(message(id)))
    await turn()
    runs[0].reject(new Error('事务中止'))
    await Promise.all(done)
    expect(alone).toEqual([1, 2, 3])
    expect(acks).toEqual([[1, 3]])
  })
})

describe('waiting for what came before', () => {
  it('settles once the messages queued before it are stored, without waiting for later ones', async () => {
    const { queue, runs, turn } = harness()
    void queue.push(message(1))
    let earlierStored = false
    const before = queue.before().then(() => (earlierStored = true))
    await turn()
    void queue.push(message(2))
    await flush()
    expect(earlierStored).toBe(false)
    runs[0].resolve()
    await before
    expect(runs.map((r) => r.ids)).toEqual([[1], [2]])
  })

  it('settles at once when nothing is queued', async () => {
    const { queue } = harness()
    await expect(queue.before()).resolves.toBeUndefined()
  })
})
