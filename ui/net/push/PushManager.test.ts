import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { create, fromBinary, toBinary } from '@bufbuild/protobuf'
import { MessageSchema, ReplyBodySchema, SentBodySchema } from './gen/push_pb'
import { PushManager, type KeyValueStore, type PushSocket } from './PushManager'
import type { PushMessage, PushReply } from './frame'

/** Stands in for the browser WebSocket: the test plays the server side. */
class FakeSocket implements PushSocket {
  binaryType = 'blob'
  readyState = 0
  onopen: ((event: unknown) => void) | null = null
  onmessage: ((event: { data: unknown }) => void) | null = null
  onclose: ((event: unknown) => void) | null = null
  readonly sent: Uint8Array[] = []
  closeCalls = 0
  constructor(readonly url: string) {}
  send(data: Uint8Array): void {
    this.sent.push(data.slice())
  }
  close(): void {
    this.closeCalls++
    this.readyState = 2
  }
  serverOpen(): void {
    this.readyState = 1
    this.onopen?.({})
  }
  serverSend(bytes: Uint8Array): void {
    const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength)
    this.onmessage?.({ data: buffer })
  }
  serverClose(): void {
    this.readyState = 3
    this.onclose?.({})
  }
  requests() {
    return this.sent.map((bytes) => {
      expect(bytes[0]).toBe(3)
      const body = fromBinary(SentBodySchema, bytes.subarray(1))
      return { key: body.key, timestamp: Number(body.timestamp), data: { ...body.data } }
    })
  }
}

class MemoryStore implements KeyValueStore {
  readonly values = new Map<string, string>()
  getItem(key: string) {
    return this.values.get(key) ?? null
  }
  setItem(key: string, value: string) {
    this.values.set(key, value)
  }
}

const CHROME_UA = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.6478.127 Safari/537.36'

function messageFrame(fields: Partial<{ id: bigint; action: string; content: string }>): Uint8Array {
  return Uint8Array.of(2, ...toBinary(MessageSchema, create(MessageSchema, fields)))
}

let sockets: FakeSocket[]
let store: MemoryStore
let pending: { run: () => void; delayMs: number }[]
let randomValue: number
let manager: PushManager

function latest(): FakeSocket {
  const socket = sockets.at(-1)
  if (!socket) throw new Error('no socket opened')
  return socket
}

function runPending(): void {
  const due = pending.splice(0)
  for (const task of due) task.run()
}

afterEach(() => vi.restoreAllMocks())

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined)
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
  sockets = []
  store = new MemoryStore()
  pending = []
  randomValue = 0.5
  manager = new PushManager({
    uri: 'ws://push.test/push',
    appVersion: '3.2.0',
    openSocket: (uri) => {
      const socket = new FakeSocket(uri)
      sockets.push(socket)
      return socket
    },
    storage: store,
    userAgent: () => CHROME_UA,
    now: () => 1700000000000,
    random: () => randomValue,
    schedule: (run, delayMs) => pending.push({ run, delayMs }),
  })
})

describe('PushManager connect and bind', () => {
  it('opens a binary socket, clears "account" and asks for a bind once open', () => {
    store.setItem('account', '77')
    let finished = 0
    manager.callbacks = { onConnectFinished: () => finished++ }
    manager.connect()
    expect(latest().url).toBe('ws://push.test/push')
    expect(latest().binaryType).toBe('arraybuffer')
    expect(store.getItem('account')).toBe('')
    latest().serverOpen()
    expect(finished).toBe(1)
    expect(latest().sent).toEqual([])
  })

  it('binds with the full client_bind data and a new device id', () => {
    manager.callbacks = { onConnectFinished: () => manager.bindAccount('42') }
    manager.connect()
    latest().serverOpen()
    const deviceId = store.getItem('deviceId')
    expect(deviceId).toMatch(/^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$/)
    expect(store.getItem('account')).toBe('42')
    expect(latest().requests()).toEqual([
      {
        key: 'client_bind',
        timestamp: 1700000000000,
        data: {
          uid: '42',
          channel: 'web',
          appVersion: '3.2.0',
          osVersion: '126.0.6478.127',
          packageName: 'com.quorvix.plat',
          deviceId,
          deviceName: 'Chrome',
          language: 'zh-CN',
        },
      },
    ])
  })

  it('proves the account with the session token when one is known', () => {
    let token: string | null = null
    manager.setTokenSource(() => token)
    manager.connect()
    latest().serverOpen()
    manager.bindAccount('42')
    token = 'secret-token'
    manager.bindAccount('42')
    expect(
      latest()
        .requests()
        .map((r) => r.data.token),
    ).toEqual([undefined, 'secret-token'])
  })

  it('reuses a stored device id', () => {
    store.setItem('deviceId', 'feedfeedfeedfeedfeedfeedfeedfeed')
    manager.connect()
    latest().serverOpen()
    manager.bindAccount('42')
    expect(latest().requests()[0].data.deviceId).toBe('feedfeedfeedfeedfeedfeedfeedfeed')
    expect(store.getItem('deviceId')).toBe('feedfeedfeedfeedfeedfeedfeedfeed')
  })

  it('binds the account another window stored between connect and open', () => {
    let finished = 0
    manager.callbacks = { onConnectFinished: () => finished++ }
    manager.connect()
    store.setItem('account', '55')
    latest().serverOpen()
    expect(finished).toBe(0)
    expect(
      latest()
        .requests()
        .map((r) => [r.key, r.data.uid]),
    ).toEqual([['client_bind', '55']])
  })
})

describe('PushManager requests', () => {
  it('drops requests while the socket is not open', () => {
    manager.connect()
    manager.setTag('room-1')
    manager.bindAccount('42')
    expect(latest().sent).toEqual([])
    // the bind attempt stored the account, so the open binds it
    latest().serverOpen()
    expect(
      latest()
        .requests()
        .map((r) => r.key),
    ).toEqual(['client_bind'])
    latest().serverClose()
    manager.removeTag()
    expect(
      latest()
        .requests()
        .map((r) => r.key),
    ).toEqual(['client_bind'])
  })

  it('sends set-tag and remove-tag while open', () => {
    manager.connect()
    latest().serverOpen()
    manager.setTag('room-1')
    manager.removeTag()
    expect(
      latest()
        .requests()
        .map((r) => [r.key, r.data]),
    ).toEqual([
      ['client_set_tag', { tag: 'room-1' }],
      ['client_remove_tag', {}],
    ])
  })
})

describe('PushManager receiving', () => {
  it('answers a PING of length 1 with exactly 0, 80, 79, 78, 71', () => {
    manager.connect()
    latest().serverOpen()
    latest().serverSend(Uint8Array.of(1))
    expect(latest().sent.map((b) => [...b])).toEqual([[0, 80, 79, 78, 71]])
  })

  it('delivers messages and replies, skips unknown and malformed frames and stays up', () => {
    const messages: PushMessage[] = []
    const replies: PushReply[] = []
    manager.callbacks = { onMessageReceived: (m) => messages.push(m), onReplyReceived: (r) => replies.push(r) }
    manager.connect()
    latest().serverOpen()
    latest().serverSend(Uint8Array.of(9, 1, 2, 3))
    latest().serverSend(Uint8Array.of(2, 0x1a, 0x05, 0x61))
    latest().serverSend(messageFrame({ id: 8n, action: '0', content: 'hi' }))
    const reply = create(ReplyBodySchema, { key: 'client_bind', code: '200', data: { k: 'v' } })
    latest().serverSend(Uint8Array.of(4, ...toBinary(ReplyBodySchema, reply)))
    latest().serverSend(Uint8Array.of(1))
    expect(messages.map((m) => [m.id, m.action, m.content, m.sender])).toEqual([[8, '0', 'hi', '']])
    expect(replies).toEqual([{ key: 'client_bind', code: '200', message: '', timestamp: 0, data: { k: 'v' } }])
    expect(latest().sent.map((b) => [...b])).toEqual([[0, 80, 79, 78, 71]])
    expect(sockets).toHaveLength(1)
  })

  it('stops reconnecting before it delivers a "999"', () => {
    const stoppedAtDelivery: boolean[] = []
    manager.callbacks = { onMessageReceived: () => stoppedAtDelivery.push(manager.stopped) }
    manager.connect()
    latest().serverOpen()
    latest().serverSend(messageFrame({ id: 3n, action: '999', content: 'Firefox' }))
    expect(stoppedAtDelivery).toEqual([true])
    latest().serverClose()
    runPending()
    expect(pending).toEqual([])
    expect(sockets).toHaveLength(1)
  })

  it('keeps reconnecting after an ordinary message', () => {
    manager.callbacks = { onMessageReceived: () => undefined }
    manager.connect()
    latest().serverOpen()
    latest().serverSend(messageFrame({ id: 4n, action: '998' }))
    expect(manager.stopped).toBe(false)
  })
})

describe('PushManager reconnection', () => {
  it.each([
    [0, 15],
    [0.5, 23],
    [0.99999, 30],
  ])('after a server close with random %d it reconnects after %d ms and binds the same device', (r, delay) => {
    randomValue = r
    manager.callbacks = { onConnectFinished: () => manager.bindAccount('42') }
    manager.connect()
    latest().serverOpen()
    const first = latest().requests()[0].data.deviceId
    latest().serverClose()
    expect(pending.map((p) => p.delayMs)).toEqual([delay])
    expect(sockets).toHaveLength(1)
    runPending()
    expect(sockets).toHaveLength(2)
    latest().serverOpen()
    expect(
      latest()
        .requests()
        .map((q) => [q.data.uid, q.data.deviceId]),
    ).toEqual([['42', first]])
  })

  it('keeps retrying when connections fail before opening', () => {
    manager.connect()
    latest().serverClose()
    runPending()
    latest().serverClose()
    runPending()
    expect(sockets).toHaveLength(3)
  })

  it('does not reconnect after stop(), and resume() connects again', () => {
    manager.connect()
    latest().serverOpen()
    manager.stop()
    expect(latest().closeCalls).toBe(1)
    latest().serverClose()
    runPending()
    expect(sockets).toHaveLength(1)
    manager.resume()
    expect(sockets).toHaveLength(2)
    expect(manager.stopped).toBe(false)
  })

  it('does not reconnect when stopped while a reconnection is pending', () => {
    manager.connect()
    latest().serverClose()
    manager.stop()
    runPending()
    expect(sockets).toHaveLength(1)
  })

  it('replaces the socket on a second connect without a reconnection from the old one', () => {
    const received: number[] = []
    manager.callbacks = { onMessageReceived: (m) => received.push(m.id) }
    manager.connect()
    const old = latest()
    old.serverOpen()
    manager.connect()
    expect(old.closeCalls).toBe(1)
    old.serverSend(messageFrame({ id: 1n, action: '0' }))
    old.serverClose()
    runPending()
    expect(sockets).toHaveLength(2)
    expect(received).toEqual([])
  })

  it('stop() without a socket does nothing', () => {
    expect(() => manager.stop()).not.toThrow()
    expect(manager.stopped).toBe(true)
  })
})
