// Push frames: one type byte, then a protobuf body (or the PONG text).
import { create, fromBinary, toBinary } from '@bufbuild/protobuf'
import { MessageSchema, ReplyBodySchema, SentBodySchema } from './gen/push_pb'

export const DATA_HEADER_LENGTH = 1

export const FrameType = {
  PONG: 0,
  PING: 1,
  MESSAGE: 2,
  SENT_BODY: 3,
  REPLY_BODY: 4,
} as const

const PONG_BODY = [80, 79, 78, 71]

/** A push event for this account; ids and times as numbers, every other field as text. */
export interface PushMessage {
  id: number
  action: string
  content: string
  sender: string
  receiver: string
  extra: string
  title: string
  format: string
  timestamp: number
}

export interface PushReply {
  key: string
  code: string
  message: string
  timestamp: number
  data: Record<string, string>
}

export interface PushRequest {
  key: string
  timestamp: number
  data: Record<string, string>
}

export type IncomingFrame =
  | { type: typeof FrameType.PING }
  | { type: typeof FrameType.MESSAGE; message: PushMessage }
  | { type: typeof FrameType.REPLY_BODY; reply: PushReply }

export function pongFrame(): Uint8Array {
  return Uint8Array.of(FrameType.PONG, ...PONG_BODY)
}

export function sentBodyFrame(request: PushRequest): Uint8Array {
  const body = toBinary(
    SentBodySchema,
    create(SentBodySchema, {
      key: request.key,
      timestamp: BigInt(Math.trunc(request.timestamp)),
      data: request.data,
    }),
  )
  const frame = new Uint8Array(DATA_HEADER_LENGTH + body.length)
  frame[0] = FrameType.SENT_BODY
  frame.set(body, DATA_HEADER_LENGTH)
  return frame
}

/**
 * Reads one server frame. Frame types the client does not receive give null;
 * a body that is not valid protobuf throws.
 */
export function decodeFrame(frame: Uint8Array): IncomingFrame | null {
  if (frame.length < DATA_HEADER_LENGTH) return null
  const body = frame.subarray(DATA_HEADER_LENGTH)
  switch (frame[0]) {
    case FrameType.PING:
      return { type: FrameType.PING }
    case FrameType.MESSAGE: {
      const m = fromBinary(MessageSchema, body)
      return {
        type: FrameType.MESSAGE,
        message: {
          id: Number(m.id),
          action: m.action,
          content: m.content,
          sender: m.sender,
          receiver: m.receiver,
          extra: m.extra,
          title: m.title,
          format: m.format,
          timestamp: Number(m.timestamp),
        },
      }
    }
    case FrameType.REPLY_BODY: {
      const r = fromBinary(ReplyBodySchema, body)
      return {
        type: FrameType.REPLY_BODY,
        reply: {
          key: r.key,
          code: r.code,
          message: r.message,
          timestamp: Number(r.timestamp),
          data: { ...r.data },
        },
      }
    }
    default:
      return null
  }
}
