// Runs inside headless Chromium: 100,000 stored messages over 1,000 conversations;
// times opening a conversation's first page and reloading the conversation list
// (`updateReply` with the unread totals) against raw IndexedDB reads of the same rows; the first
// reload, which fills the in-memory copies, is reported on its own.
import { closeDatabase, initUserStore, InitializeTable, registerBadgeTotals, updateReply, type Row } from '@/db'
import { table } from '@/db/connection'
import { ChatPage } from '@/messaging/conversations/chatPage/chatPage'
import { initialChatState } from '@/messaging/conversations/chatPage/chatState'
import { GetMessageList } from '@/messaging/conversations/chatPage/messagePage'
import { handleTabBarBadge } from '@/messaging/conversations/totals'
import { store } from '@/shell/store'

const ME = 1
const ROUNDS = 7

const peerId = (c: number) => 10 + c

function seedRows(messages: number, conversations: number): { messages: Row[]; replys: Row[] } {
  const rows: Row[] = []
  for (let i = 0; i < messages; i++) {
    const c = i % conversations
    const incoming = i % 3 !== 0
    rows.push({
      id: i + 1,
      messageId: 1_000_000 + i,
      isLocal: 0,
      appendixId: -1,
      type: 'chat',
      action: '0',
      name: 'n',
      format: 0,
      sender: incoming ? peerId(c) : ME,
      receiver: incoming ? ME : peerId(c),
      extra: -1,
      content: `message ${i}`,
      unread: i >= messages - conversations * 5 ? 1 : 0,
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
    receiver: ME,
    type: 'chat',
    action: '0',
    name: `user ${c}`,
    messageId: 1_000_000 + messages - conversations + c,
    badge: 5,
    top: c % 50 === 0 ? 1 : 0,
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

async function timed(fn: () => Promise<unknown>): Promise<number> {
  const t0 = performance.now()
  await fn()
  return performance.now() - t0
}

/** Raw baseline: the 20 newest records of one conversation through the compound index, both directions. */
async function rawFirstPage(peer: number, own: number): Promise<Row[]> {
  const messages = table('Messages')
  const [mine, theirs] = await Promise.all([
    messages.where('[type+sender+receiver]').equals(['chat', own, peer]).toArray(),
    messages.where('[type+sender+receiver]').equals(['chat', peer, own]).toArray(),
  ])
  return [...mine, ...theirs].sort((a, b) => Number(b.timestamp) - Number(a.timestamp)).slice(0, 20)
}

/** Raw baseline: every entry joined with its last message by the messageId index. */
async function rawReplyList(own: number): Promise<Row[]> {
  const replys = await table('Replys').where('receiver').equals(own).toArray()
  const last = await table('Messages').where('messageId').anyOf(replys.map((r) => r.messageId as number)).toArray()
  const byId = new Map(last.map((m) => [m.messageId, m]))
  return replys.map((r) => ({ ...byId.get(r.messageId), ...r }))
}

export async function run(messageCount: number, conversations: number) {
  const dbUser = `${ME}${Date.now()}`
  await initUserStore(dbUser)
  store.commit('user/SET_USER', { id: Number(dbUser), name: 'bench', telephone: '' })
  store.commit('user/SET_ISLOGIN', true)
  const { messages, replys } = seedRows(messageCount, conversations)
  // Ids in the rows use ME; the open database belongs to `dbUser`, so rewrite the own id.
  const own = Number(dbUser)
  for (const m of messages) {
    if (m.sender === ME) m.sender = own
    if (m.receiver === ME) m.receiver = own
  }
  for (const r of replys) r.receiver = own
  await InitializeTable.insert(messages, 'Messages')
  await InitializeTable.insert(replys, 'Replys')
  const remove = registerBadgeTotals(handleTabBarBadge)

  const peer = peerId(conversations - 1)
  const page = { query: [] as number[], open: [] as number[], list: [] as number[], rawPage: [] as number[], rawList: [] as number[] }
  // The first reload after sign-in reads the entries, their last messages and the unread records.
  const coldListMs = await timed(() => updateReply())
  for (let round = 0; round < ROUNDS; round++) {
    page.query.push(await timed(() => GetMessageList(peer, '0', own, 0)))
    const chat = new ChatPage(initialChatState(String(peer), '0'), { displayed: () => true, scroll: () => undefined })
    page.open.push(await timed(() => chat.loadPage(true)))
    page.list.push(await timed(() => updateReply()))
    page.rawPage.push(await timed(() => rawFirstPage(peer, own)))
    page.rawList.push(await timed(() => rawReplyList(own)))
  }
  remove()
  await closeDatabase()
  return {
    messages: messageCount,
    conversations,
    pageQueryMs: median(page.query),
    pageOpenMs: median(page.open),
    updateReplyMs: median(page.list),
    coldListMs,
    rawPageMs: median(page.rawPage),
    rawListMs: median(page.rawList),
  }
}
