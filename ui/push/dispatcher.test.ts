import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { PushMessage } from '@/net/push/frame'
import { createDispatcher, type DispatchDeps } from './dispatcher'

function push(action: string, fields: Partial<PushMessage> = {}): PushMessage {
  return { id: 41, action, content: 'c', sender: '20', receiver: '12', extra: '', title: '', format: '0', timestamp: 7, ...fields }
}

type Call = [string, ...unknown[]]

function harness(overrides: Partial<DispatchDeps> = {}) {
  const calls: Call[] = []
  const record =
    (name: string) =>
    (message: PushMessage): void => {
      calls.push([name, message.action])
    }
  const deps: DispatchDeps = {
    acknowledge: async (id, action) => void calls.push(['ack', id, action]),
    acknowledgeRun: async (messages) => messages.forEach((m) => calls.push(['ack', m.id, m.action])),
    ownUserId: () => '12',
    signedInElsewhere: record('signedInElsewhere'),
    accountDisabled: record('accountDisabled'),
    notifyNewMessage: record('notice'),
    handleMessage: record('handleMessage'),
    handleEvent: record('handleEvent'),
    checkCall: record('checkCall'),
    ...overrides,
  }
  return { calls, dispatch: createDispatcher(deps) }
}

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined)
  vi.spyOn(console, 'info').mockImplementation(() => undefined)
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
  vi.spyOn(console, 'error').mockImplementation(() => undefined)
})
afterEach(() => vi.restoreAllMocks())

describe('diagnostics', () => {
  it('print no pushed message, whatever its action', async () => {
    const { dispatch } = harness({ handleMessage: () => Promise.reject(new Error('stored nothing')) })
    for (const action of ['0', '100', '900', '999']) await dispatch(push(action, { content: 'secret text' }))
    const printed = (['log', 'info', 'warn', 'error'] as const).flatMap((level) => vi.mocked(console[level]).mock.calls.flat())
    expect(JSON.stringify(printed)).not.toContain('secret text')
  })
})

describe('live dispatch routing', () => {
  const table: [string, Call[]][] = [
    [
      '0',
      [
        ['notice', '0'],
        ['handleMessage', '0'],
        ['ack', 41, '0'],
      ],
    ],
    [
      '2',
      [
        ['notice', '2'],
        ['handleMessage', '2'],
        ['ack', 41, '2'],
      ],
    ],
    [
      '3',
      [
        ['notice', '3'],
        ['handleMessage', '3'],
        ['ack', 41, '3'],
      ],
    ],
    [
      '4',
      [
        ['notice', '4'],
        ['handleMessage', '4'],
        ['ack', 41, '4'],
      ],
    ],
    ['1', [['ack', 41, '1']]],
    [
      '100',
      [
        ['handleEvent', '100'],
        ['ack', 41, '100'],
      ],
    ],
    [
      '102',
      [
        ['handleEvent', '102'],
        ['ack', 41, '102'],
      ],
    ],
    ['108', [['handleEvent', '108']]],
    ['109', [['handleMessage', '109']]],
    [
      '200',
      [
        ['notice', '200'],
        ['handleEvent', '200'],
        ['ack', 41, '200'],
      ],
    ],
    [
      '203',
      [
        ['handleEvent', '203'],
        ['ack', 41, '203'],
      ],
    ],
    [
      '301',
      [
        ['handleEvent', '301'],
        ['ack', 41, '301'],
      ],
    ],
    ['320', [['handleMessage', '320']]],
    ['321', [['handleEvent', '321']]],
    [
      '405',
      [
        ['handleEvent', '405'],
        ['ack', 41, '405'],
      ],
    ],
    [
      '503',
      [
        ['handleEvent', '503'],
        ['ack', 41, '503'],
      ],
    ],
    ['700', [['ack', 41, '700']]],
    [
      '900',
      [
        ['checkCall', '900'],
        ['ack', 41, '900'],
      ],
    ],
    [
      '911',
      [
        ['checkCall', '911'],
        ['ack', 41, '911'],
      ],
    ],
    ['905', [['checkCall', '905']]],
    ['927', [['checkCall', '927']]],
    [
      '998',
      [
        ['ack', 41, '998'],
        ['accountDisabled', '998'],
      ],
    ],
    ['999', [['signedInElsewhere', '999']]],
  ]

  it.each(table)('"%s"', async (action, expected) => {
    const { calls, dispatch } = harness()
    await dispatch(push(action))
    expect(calls).toEqual(expected)
  })
})

describe('acknowledgement', () => {
  it.each(['0', '100', '200', '502', '900', '998', '1'])('a failed acknowledgement of "%s" is only reported', async (action) => {
    const { calls, dispatch } = harness({
      acknowledge: () => Promise.reject(new Error('网络错误')),
      acknowledgeRun: () => Promise.reject(new Error('网络错误')),
    })
    await expect(dispatch(push(action))).resolves.toBeUndefined()
    expect(calls.length).toBeLessThanOrEqual(2)
  })

  it.each(['0', '109', '100', '301', '502'])('"%s" is acknowledged only once its handler finished storing', async (action) => {
    let stored!: () => void
    const pending = () => new Promise<void>((resolve) => (stored = resolve))
    const { calls, dispatch } = harness({ handleMessage: pending, handleEvent: pending })
    const done = dispatch(push(action))
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(calls.filter(([name]) => name === 'ack')).toEqual([])
    stored()
    await done
    if (action === '109') expect(calls).toEqual([])
    else expect(calls.filter(([name]) => name === 'ack')).toEqual([['ack', 41, action]])
  })

  it.each(['0', '100', '502'])('a failing handler leaves "%s" unacknowledged for the next offline read', async (action) => {
    const failing = () => Promise.reject(new Error('存储失败'))
    const { calls, dispatch } = harness({ handleMessage: failing, handleEvent: failing })
    await dispatch(push(action))
    expect(calls.filter(([name]) => name === 'ack')).toEqual([])
  })
})

describe('handlers', () => {
  it('marks moment events and waits for their handler', async () => {
    const seen: PushMessage[] = []
    let finish!: () => void
    const { dispatch } = harness({
      handleEvent: (message) => {
        seen.push(message)
        return new Promise<void>((resolve) => (finish = resolve))
      },
    })
    let settled = false
    const done = dispatch(push('502', { title: '12' })).then(() => (settled = true))
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(settled).toBe(false)
    expect(seen).toEqual([{ ...push('502', { title: '12' }), unread: 1, isMe: 1 }])
    finish()
    await done
    expect(settled).toBe(true)
  })

  it('stores chat messages in arrival order, those arriving together in one run, later ones in the next', async () => {
    const runs: string[][] = []
    let commit!: () => void
    const { dispatch } = harness({
      handleMessageRun: (messages) => {
        runs.push(messages.map((m) => m.content))
        return new Promise<void>((resolve) => (commit = resolve))
      },
    })
    const first = [dispatch(push('3', { content: 'first' })), dispatch(push('0', { content: 'second' }))]
    await new Promise((resolve) => setTimeout(resolve, 0))
    const third = dispatch(push('3', { content: 'third' }))
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(runs).toEqual([['first', 'second']])
    commit()
    await Promise.all(first)
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(runs).toEqual([['first', 'second'], ['third']])
    commit()
    await third
  })

  it('an event waits for the chat messages before it; a message after it does not wait for its handler', async () => {
    const calls: string[] = []
    let commit!: () => void
    let eventDone!: () => void
    const { dispatch } = harness({
      handleMessageRun: (messages) => {
        calls.push(`store ${messages.map((m) => m.content).join(',')}`)
        return new Promise<void>((resolve) => (commit = resolve))
      },
      handleEvent: (message) => {
        calls.push(`event ${message.content}`)
        return new Promise<void>((resolve) => (eventDone = resolve))
      },
    })
    const original = dispatch(push('0', { content: 'original' }))
    const recall = dispatch(push('102', { content: 'recall' }))
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(calls).toEqual(['store original'])
    commit()
    await original
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(calls).toEqual(['store original', 'event recall'])
    const later = dispatch(push('0', { content: 'later' }))
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(calls).toEqual(['store original', 'event recall', 'store later'])
    commit()
    await later
    eventDone()
    await recall
  })

  it.each<[string, Call[]]>([
    [
      '900',
      [
        ['checkCall', '900'],
        ['ack', 41, '900'],
      ],
    ],
    ['905', [['checkCall', '905']]],
    [
      '998',
      [
        ['ack', 41, '998'],
        ['accountDisabled', '998'],
      ],
    ],
    ['999', [['signedInElsewhere', '999']]],
  ])('"%s" is handled while chat messages are still being stored', async (action, expected) => {
    const { calls, dispatch } = harness({ handleMessageRun: () => new Promise(() => undefined) })
    void dispatch(push('0'))
    await new Promise((resolve) => setTimeout(resolve, 0))
    await dispatch(push(action))
    expect(calls).toEqual([['notice', '0'], ...expected])
  })

  it('a failing notice or handler loses only its own message', async () => {
    const { calls, dispatch } = harness({
      notifyNewMessage: () => {
        throw new Error('提醒失败')
      },
      handleMessage: (message) => {
        calls.push(['handleMessage', message.action])
        return Promise.reject(new Error('存储失败'))
      },
      handleEvent: () => Promise.reject(new Error('刷新失败')),
    })
    await dispatch(push('0'))
    await dispatch(push('500'))
    await dispatch(push('101'))
    await dispatch(push('109'))
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(calls.filter(([name]) => name !== 'ack')).toEqual([
      ['handleMessage', '0'],
      ['handleMessage', '109'],
    ])
  })
})
