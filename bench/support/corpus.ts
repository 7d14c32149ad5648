// Runs inside the benchmark page: a signed-in user's database filled with a corpus of messages
// spread over conversations, and the timing helpers the page benchmarks share.
import { initUserStore, InitializeTable, type Row } from '@/db'
import { store } from '@/shell/store'

export const peerId = (c: number) => 10 + c

export interface CorpusShape {
  /** Conversation `c` is a group. */
  group?: (c: number) => boolean
  /** Message `i`'s format and content. */
  message: (i: number) => { format: number; content: string }
  /** Message `i` is unread. */
  unread?: (i: number, messages: number) => boolean
  /** The entry of conversation `c`. */
  entry?: (c: number) => Row
}

/** Signs `own` in with a fresh database of its own. */
export async function signInFresh(own: number): Promise<void> {
  await initUserStore(own)
  store.commit('user/SET_USER', { id: own, name: 'bench', telephone: '' })
  store.commit('user/SET_ISLOGIN', true)
}

/** Stores `messages` records round-robin over `conversations`, a third of them sent by `own`, and an entry each. */
export async function storeCorpus(own: number, messages: number, conversations: number, shape: CorpusShape): Promise<void> {
  const isGroup = shape.group ?? (() => false)
  const rows: Row[] = []
  for (let i = 0; i < messages; i++) {
    const c = i % conversations
    const incoming = i % 3 !== 0
    const group = isGroup(c)
    rows.push({
      id: i + 1,
      messageId: 1_000_000 + i,
      isLocal: 0,
      appendixId: -1,
      type: group ? 'group' : 'chat',
      action: group ? '3' : '0',
      name: 'n',
      ...shape.message(i),
      sender: group ? peerId(c) : incoming ? peerId(c) : own,
      receiver: group ? own : incoming ? own : peerId(c),
      extra: group ? peerId(c + 1) : -1,
      unread: shape.unread?.(i, messages) ? 1 : 0,
      readCount: 0,
      loading: 0,
      fail: 0,
      age: 0,
      ageBegineTime: 0,
      timestamp: 1_700_000_000_000 + i * 1000,
    })
  }
  const replys: Row[] = Array.from({ length: conversations }, (_, c) => ({
    id: c + 1,
    sender: peerId(c),
    receiver: own,
    type: isGroup(c) ? 'group' : 'chat',
    action: isGroup(c) ? '3' : '0',
    messageId: 1_000_000 + messages - conversations + c,
    badge: 0,
    top: 0,
    disturb: 0,
    remove: 0,
    symbols: '[]',
    updatetime: 1_700_000_000_000 + (messages - conversations + c) * 1000,
    ...shape.entry?.(c),
  }))
  await InitializeTable.insert(rows, 'Messages')
  await InitializeTable.insert(replys, 'Replys')
}

export function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.floor(sorted.length / 2)]
}

/** How long `fn` took, and what it answered. */
export async function timed<T>(fn: () => Promise<T>): Promise<[number, T]> {
  const t0 = performance.now()
  const value = await fn()
  return [performance.now() - t0, value]
}
