import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { freshDatabase } from './database.testing'
import type { PushMessage } from '@/net/push/frame'
import { registerEventStep, registerMessageHandler } from '@/push/handlers'

const rest = vi.hoisted(() => ({ offlineMessages: vi.fn(), receiveAll: vi.fn() }))
vi.mock('@/net/api/messages', () => rest)

const { getOfflines } = await import('./offline')

const ME = 12
const EVENT_ACTIONS = ['105', '109', '200', '320', '401', '502', '503', '905', '998']
const log: string[] = []
let removals: (() => void)[] = []
let seen: PushMessage[] = []

// Each handler takes a moment, so that overlapping runs would show up in the log.
const recorder = (kind: string) => async (message: PushMessage) => {
  log.push(`${kind}:${message.id}`)
  seen.push(message)
  await new Promise((resolve) => setTimeout(resolve, 2))
  if (message.content === 'boom') throw new Error('handler failed')
  log.push(`done:${message.id}`)
}

beforeEach(async () => {
  vi.spyOn(console, 'log').mockImplementation(() => {})
  await freshDatabase(ME)
  log.length = 0
  seen = []
  rest.offlineMessages.mockReset().mockResolvedValue({ code: 200, data: [] })
  rest.receiveAll.mockReset().mockImplementation(async () => {
    log.push('ack')
    return { code: 200 }
  })
  removals = [registerMessageHandler(recorder('message')), registerEventStep(EVENT_ACTIONS, recorder('event'))]
})

afterEach(() => {
  removals.forEach((remove) => remove())
  vi.restoreAllMocks()
})

describe('offline messages', () => {
  it('runs each message through its handler in order, one at a time, then acknowledges once', async () => {
    rest.offlineMessages.mockResolvedValueOnce({
      code: 200,
      data: [
        { id: '1', action: '0', sender: '2', receiver: '12', content: 'hi', format: 0, timestamp: 5 },
        { id: 2, action: '105', sender: 3 },
        { id: 3, action: '109', sender: '12', extra: '2' },
        { id: 4, action: '999', content: 'other device' },
        { id: 5, action: '3', sender: '50', extra: '2' },
        { id: 6, action: '905', sender: '2' },
        { id: 7, action: '1' },
        { id: 8, action: '401' },
        { id: 9, action: '200', sender: '300' },
        { id: 10, action: '998' },
      ],
    })
    await getOfflines()
    expect(log).toEqual([
      'message:1',
      'done:1',
      'event:2',
      'done:2',
      'message:3',
      'done:3',
      'message:5',
      'done:5',
      'event:6',
      'done:6',
      'event:8',
      'done:8',
      'event:9',
      'done:9',
      'event:10',
      'done:10',
      'ack',
    ])
    expect(seen[0]).toMatchObject({ id: 1, action: '0', sender: '2', receiver: '12', format: '0', extra: '', title: '', timestamp: 5 })
    expect(console.log).toHaveBeenCalledWith('--------------------接收离线消息-----------------------')
  })

  it.each(['109', '320'])(
    'stores a copy of my own send from another device ("%s") like the live one, and names this device',
    async (action) => {
      localStorage.setItem('deviceId', 'feedfeedfeedfeedfeedfeedfeedfeed')
      rest.offlineMessages.mockResolvedValueOnce({ code: 200, data: [{ id: 1, action, sender: '12', extra: '2' }] })
      await getOfflines()
      expect(log).toEqual(['message:1', 'done:1', 'ack'])
      expect(rest.offlineMessages).toHaveBeenCalledWith('feedfeedfeedfeedfeedfeedfeedfeed')
    },
  )

  it.each<[string, Record<string, unknown>, object]>([
    ['a comment on my moment', { action: '502', sender: '3', title: '12' }, { isMe: 1, unread: 1, content: '', extra: '' }],
    ['another event naming me', { action: '503', sender: '3', extra: '12', content: 'x' }, { isMe: 2, unread: 1, title: '' }],
    ['an event about someone else', { action: '502', sender: '3', extra: '4', title: '4' }, { isMe: 0, unread: 1 }],
  ])('marks %s before its handler', async (_name, record, marked) => {
    rest.offlineMessages.mockResolvedValueOnce({ code: 200, data: [{ id: 1, ...record }] })
    await getOfflines()
    expect(seen[0]).toMatchObject(marked)
    expect(log.at(-1)).toBe('ack')
  })

  it('keeps the time of a record listed with createTime only', async () => {
    rest.offlineMessages.mockResolvedValueOnce({ code: 200, data: [{ id: 1, action: '0', createTime: 777 }] })
    await getOfflines()
    expect(seen[0].timestamp).toBe(777)
  })

  it.each<[string, () => void]>([
    ['an empty list', () => rest.offlineMessages.mockResolvedValueOnce({ code: 200, data: [] })],
    ['a refused lookup', () => rest.offlineMessages.mockResolvedValueOnce({ code: 500, message: 'x', data: [{ id: 1, action: '0' }] })],
  ])('sends nothing after %s', async (_name, arrange) => {
    arrange()
    await getOfflines()
    expect(log).toEqual([])
    expect(rest.receiveAll).not.toHaveBeenCalled()
  })

  it('leaves everything on the server when the lookup fails', async () => {
    rest.offlineMessages.mockRejectedValueOnce(new Error('network down'))
    await expect(getOfflines()).rejects.toThrow('network down')
    expect(rest.receiveAll).not.toHaveBeenCalled()
  })

  it('stops without acknowledging when a handler fails', async () => {
    rest.offlineMessages.mockResolvedValueOnce({
      code: 200,
      data: [
        { id: 1, action: '0' },
        { id: 2, action: '0', content: 'boom' },
        { id: 3, action: '0' },
      ],
    })
    await expect(getOfflines()).rejects.toThrow('handler failed')
    expect(log).toEqual(['message:1', 'done:1', 'message:2'])
    expect(rest.receiveAll).not.toHaveBeenCalled()
  })
})

describe('offline message runs', () => {
  it('hands consecutive chat messages to the run handler, events in between', async () => {
    const { registerOfflineMessageRun } = await import('./offline')
    const runs: number[][] = []
    removals.push(
      registerOfflineMessageRun(async (messages) => {
        runs.push(messages.map((m) => m.id))
        log.push(`run:${messages.map((m) => m.id).join(',')}`)
      }),
    )
    rest.offlineMessages.mockResolvedValueOnce({
      code: 200,
      data: [
        { id: 1, action: '0' },
        { id: 2, action: '3' },
        { id: 3, action: '105' },
        { id: 4, action: '4' },
        { id: 5, action: '999' },
        { id: 6, action: '2' },
      ],
    })
    await getOfflines()
    expect(log).toEqual(['run:1,2', 'event:3', 'done:3', 'run:4,6', 'ack'])
  })
})

describe('a list longer than one batch', () => {
  it('is read batch after batch, each acknowledged, until it comes back empty', async () => {
    for (const ids of [[1, 2], [3, 4], [5]]) {
      rest.offlineMessages.mockResolvedValueOnce({ code: 200, data: ids.map((id) => ({ id, action: '0', sender: '2', receiver: '12' })) })
    }
    await getOfflines()
    expect(log).toEqual([
      'message:1',
      'done:1',
      'message:2',
      'done:2',
      'ack',
      'message:3',
      'done:3',
      'message:4',
      'done:4',
      'ack',
      'message:5',
      'done:5',
      'ack',
    ])
    expect(rest.offlineMessages).toHaveBeenCalledTimes(4)
  })

  it('stops after a batch whose acknowledgement was refused: it would come back unchanged', async () => {
    rest.offlineMessages.mockResolvedValue({ code: 200, data: [{ id: 1, action: '0', sender: '2', receiver: '12' }] })
    rest.receiveAll.mockResolvedValueOnce({ code: 500, message: 'busy' })
    await getOfflines()
    expect(rest.offlineMessages).toHaveBeenCalledTimes(1)
  })
})

describe('offline reads that overlap', () => {
  it('a read asked for during a read runs once after it; callers asking together share it', async () => {
    let release!: () => void
    const lists = [
      new Promise((resolve) => (release = () => resolve({ code: 200, data: [{ id: 1, action: '0', sender: '2', receiver: '12' }] }))),
      Promise.resolve({ code: 200, data: [{ id: 2, action: '0', sender: '2', receiver: '12' }] }),
    ]
    rest.offlineMessages.mockImplementation(() => lists.shift() ?? Promise.resolve({ code: 200, data: [] }))
    const first = getOfflines()
    const second = getOfflines()
    const third = getOfflines()
    expect(rest.offlineMessages).toHaveBeenCalledTimes(1)
    release()
    await Promise.all([first, second, third])
    // Each read goes on until the list comes back empty.
    expect(rest.offlineMessages).toHaveBeenCalledTimes(4)
    expect(log).toEqual(['message:1', 'done:1', 'ack', 'message:2', 'done:2', 'ack'])
  })
})
