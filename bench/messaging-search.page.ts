// Runs inside headless Chromium: 100,000 stored messages over 1,000 conversations (one-to-one
// both ways, groups, link messages whose term sits in their JSON); times the local search of a
// few terms as one query per conversation and as the pass over the records kept in memory, and
// compares their answers. The first search, which reads the records into memory, and one plain
// read of the whole table are reported on their own.
import { closeDatabase, initUserStore, InitializeTable, MessageService, ownConversations, type Row } from '@/db'
import { contentHolds } from '@/messaging/conversations/chatPage/messagePage'
import { searchConversations, searchEachConversation, type ConversationHits } from '@/messaging/history/search'
import { store } from '@/shell/store'

const ROUNDS = 3

const peerId = (c: number) => 10 + c

function seedRows(own: number, messages: number, conversations: number): { messages: Row[]; replys: Row[] } {
  const rows: Row[] = []
  const isGroup = (c: number) => c % 10 === 0
  for (let i = 0; i < messages; i++) {
    const c = i % conversations
    const incoming = i % 3 !== 0
    const link = i % 50 === 7
    const group = isGroup(c)
    rows.push({
      id: i + 1,
      messageId: 1_000_000 + i,
      isLocal: 0,
      appendixId: -1,
      type: group ? 'group' : 'chat',
      action: group ? '3' : '0',
      name: 'n',
      format: link ? 6 : 0,
      sender: group ? peerId(c) : incoming ? peerId(c) : own,
      receiver: group ? own : incoming ? own : peerId(c),
      extra: group ? peerId(c + 1) : -1,
      content: link
        ? JSON.stringify({ title: `文章 ${i}`, url: `https://news.example.com/${i % 997 === 7 ? 'rareword' : 'daily'}/${i}` })
        : `消息 ${i} 明天下午三点开会，记得带上周报`,
      unread: 0,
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
    name: `会话 ${c}`,
    messageId: 1_000_000 + messages - conversations + c,
    badge: 0,
    top: 0,
    disturb: 0,
    remove: 0,
    symbols: '[]',
    updatetime: 1_700_000_000_000 + (messages - conversations + c) * 1000,
  }))
  return { messages: rows, replys }
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.floor(sorted.length / 2)]
}

async function timed<T>(fn: () => Promise<T>): Promise<[number, T]> {
  const t0 = performance.now()
  const value = await fn()
  return [performance.now() - t0, value]
}

const shape = (hits: ConversationHits[]) => JSON.stringify(hits.map((h) => [h.entry.id, h.ids]))

export async function run(messageCount: number, conversations: number) {
  const own = Number(`1${Date.now()}`)
  await initUserStore(own)
  store.commit('user/SET_USER', { id: own, name: 'bench', telephone: '' })
  store.commit('user/SET_ISLOGIN', true)
  const { messages, replys } = seedRows(own, messageCount, conversations)
  await InitializeTable.insert(messages, 'Messages')
  await InitializeTable.insert(replys, 'Replys')
  const entries = await ownConversations()
  const [coldMs] = await timed(() => searchConversations(entries, 'rareword'))
  const [tableScanMs] = await timed(() => MessageService.getTable(contentHolds('rareword')))
  const terms = []
  // A rare term that only occurs inside link JSON, a rare text, and one that matches nearly everything.
  for (const term of ['rareword', '消息 9999', '周报']) {
    const loop: number[] = []
    const pass: number[] = []
    let same = true
    let answer: ConversationHits[] = []
    for (let round = 0; round < ROUNDS; round++) {
      const [loopMs, expected] = await timed(() => searchEachConversation(entries, term))
      const [passMs, got] = await timed(() => searchConversations(entries, term))
      loop.push(loopMs)
      pass.push(passMs)
      same &&= shape(expected) === shape(got)
      answer = got
    }
    terms.push({
      term,
      hits: answer.reduce((n, h) => n + h.ids.length, 0),
      conversations: answer.length,
      loopMs: median(loop),
      passMs: median(pass),
      same,
    })
  }
  await closeDatabase()
  return { messages: messageCount, conversations, coldMs, tableScanMs, terms }
}
