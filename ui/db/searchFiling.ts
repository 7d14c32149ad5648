// The conversation of the list a stored record is found in by the local search: a group's
// records by their sender (the group), the system's when addressed to me, one-to-one and
// official ones by the other end, whichever way they went.
import type { Row } from './validate'

/** The record types a conversation of the list can hold. */
export const FILED_TYPES = ['chat', 'system', 'group', 'official'] as const
export type FiledType = (typeof FILED_TYPES)[number]

export interface Filing {
  type: FiledType
  /** The conversation's other end: the group, the peer, or 0 for the system. */
  peer: number
}

export function filingOf(record: Readonly<Row>, me: number): Filing | null {
  const type = FILED_TYPES.find((t) => t === String(record.type))
  if (!type) return null
  const { sender, receiver } = record
  if (type === 'group') return typeof sender === 'number' ? { type, peer: sender } : null
  if (type === 'system') return sender === 0 && receiver === me ? { type, peer: 0 } : null
  if (sender === me && typeof receiver === 'number') return { type, peer: receiver }
  if (receiver === me && typeof sender === 'number') return { type, peer: sender }
  return null
}
