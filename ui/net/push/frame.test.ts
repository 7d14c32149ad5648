import { describe, expect, it } from 'vitest'
import { create, fromBinary, toBinary } from '@bufbuild/protobuf'
import { MessageSchema, ReplyBodySchema, SentBodySchema } from './gen/push_pb'
import { decodeFrame, FrameType, pongFrame, sentBodyFrame } from './frame'

function frame(type: number, body: Uint8Array = new Uint8Array()): Uint8Array {
  return Uint8Array.of(type, ...body)
}

describe('push frames', () => {
  it('PONG is the type byte 0 followed by "PONG"', () => {
    expect([...pongFrame()]).toEqual([0, 80, 79, 78, 71])
  })

  it.each([
    ['PING without body', frame(1), { type: FrameType.PING }],
    ['PING with a body', frame(1, Uint8Array.of(9, 9)), { type: FrameType.PING }],
    ['unknown type 5', frame(5, Uint8Array.of(8, 1)), null],
    ['client-bound type PONG', frame(0, Uint8Array.of(80, 79, 78, 71)), null],
    ['client type SENT_BODY', frame(3), null],
    ['type 255', frame(255), null],
    ['empty frame', new Uint8Array(), null],
  ])('%s', (_, bytes, expected) => {
    expect(decodeFrame(bytes)).toEqual(expected)
  })

  it('decodes a hand-encoded Message with absent fields at their defaults', () => {
    // field 1 (id) varint 5, field 2 (action) "3", field 9 (timestamp) varint 300
    const body = Uint8Array.of(0x08, 0x05, 0x12, 0x01, 0x33, 0x48, 0xac, 0x02)
    expect(decodeFrame(frame(2, body))).toEqual({
      type: FrameType.MESSAGE,
      message: {
        id: 5,
        action: '3',
        content: '',
        sender: '',
        receiver: '',
        extra: '',
        title: '',
        format: '',
        timestamp: 300,
      },
    })
  })

  it('decodes every Message field, ids and times as numbers', () => {
    const fields = {
      id: 1234567890123n,
      action: '999',
      content: 'Chrome',
      sender: '12',
      receiver: '13',
      extra: '{"a":1}',
      title: '{"name":"张三"}',
      format: '0',
      timestamp: 1700000000123n,
    }
    const decoded = decodeFrame(frame(2, toBinary(MessageSchema, create(MessageSchema, fields))))
    expect(decoded).toEqual({
      type: FrameType.MESSAGE,
      message: { ...fields, id: 1234567890123, timestamp: 1700000000123 },
    })
  })

  it.each([
    ['a short receiver', '13'],
    ['a receiver longer than one length byte', '7'.repeat(200)],
  ])('decodes a Message whose receiver comes after the other fields (%s)', (_, receiver) => {
    // The service encodes a message once for all its receivers and appends each receiver.
    const fields = {
      id: 1234567890123n,
      action: '3',
      content: '你好 😀',
      sender: '12',
      extra: '5',
      title: '{"name":"张三"}',
      format: '0',
      timestamp: 1700000000123n,
    }
    const shared = toBinary(MessageSchema, create(MessageSchema, fields))
    const text = new TextEncoder().encode(receiver)
    const length = text.length < 0x80 ? [text.length] : [(text.length & 0x7f) | 0x80, text.length >> 7]
    const receiverLast = Uint8Array.of(...shared, 0x2a, ...length, ...text)
    const canonical = toBinary(MessageSchema, create(MessageSchema, { ...fields, receiver }))
    expect(receiverLast).not.toEqual(canonical)
    expect(decodeFrame(frame(2, receiverLast))).toEqual(decodeFrame(frame(2, canonical)))
    expect(decodeFrame(frame(2, receiverLast))).toMatchObject({ message: { receiver, id: 1234567890123 } })
  })

  it('copies the REPLY_BODY map into a plain object', () => {
    const body = toBinary(
      ReplyBodySchema,
      create(ReplyBodySchema, { key: 'client_bind', code: '200', timestamp: 7n, data: { a: '1', b: '' } }),
    )
    const decoded = decodeFrame(frame(4, body))
    expect(decoded).toEqual({
      type: FrameType.REPLY_BODY,
      reply: { key: 'client_bind', code: '200', message: '', timestamp: 7, data: { a: '1', b: '' } },
    })
    if (decoded?.type !== FrameType.REPLY_BODY) throw new Error('not a reply')
    expect(Object.getPrototypeOf(decoded.reply.data)).toBe(Object.prototype)
  })

  it.each([
    ['a length beyond the body', Uint8Array.of(0x1a, 0x05, 0x61)],
    ['a truncated varint', Uint8Array.of(0x08, 0xff)],
    ['wire type 7', Uint8Array.of(0x0f)],
  ])('rejects a malformed body: %s', (_, body) => {
    expect(() => decodeFrame(frame(2, body))).toThrow()
  })

  it('writes a SentBody frame with type byte 3', () => {
    const bytes = sentBodyFrame({ key: 'client_set_tag', timestamp: 1700000000000, data: { tag: 'room-1' } })
    expect(bytes[0]).toBe(3)
    const body = fromBinary(SentBodySchema, bytes.subarray(1))
    expect({ key: body.key, timestamp: body.timestamp, data: { ...body.data } }).toEqual({
      key: 'client_set_tag',
      timestamp: 1700000000000n,
      data: { tag: 'room-1' },
    })
  })

  it('omits default fields on the wire (a remove-tag request is key and time only)', () => {
    const bytes = sentBodyFrame({ key: 'client_remove_tag', timestamp: 1, data: {} })
    // 3 | field 1 "client_remove_tag" | field 2 varint 1
    expect([...bytes]).toEqual([3, 0x0a, 17, ...new TextEncoder().encode('client_remove_tag'), 0x10, 1])
  })
})
