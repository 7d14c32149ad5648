// The state the chat settings show, read from the one-to-one conversation entry.
import type { Row } from '@/db'

export interface ChatSwitches {
  silenced: boolean
  pinned: boolean
}

export function entryOf(entries: readonly Row[], peerId: number): Row | null {
  return entries.find((row) => row.type === 'chat' && Number(row.sender) === peerId) ?? null
}

/** Without an entry nothing is pinned; the user row still knows whether the peer is silenced. */
export function switchesOf(entry: Readonly<Row> | null, user: Readonly<Row>): ChatSwitches {
  return {
    silenced: Number((entry ?? user).disturb) === 1,
    pinned: Number(entry?.top) === 1,
  }
}
