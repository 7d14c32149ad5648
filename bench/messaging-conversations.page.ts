// Runs inside headless Chromium: 100,000 stored messages over 1,000 conversations;
// times opening a conversation's first page and reloading the conversation list
// (`updateReply` with the unread totals) against raw IndexedDB reads of the same rows; the first
// reload, which fills the in-memory copies, is reported on its own.
import { closeDatabase, registerBadgeTotals, updateReply, type Row } from '@/db'
import { table } from '@/db/connection'
import { ChatPage } from '@/messaging/conversations/chatPage/chatPage'
import { initialChatState } from '@/messaging/conversations/chatPage/chatState'
import { GetMessageList } from '@/messaging/conversations/chatPage/messagePage'
import { handleTabBarBadge } from '@/messaging/conversations/totals'
import { median, peerId, signInFresh, storeCorpus, timed } from './support/corpus'

const ROUNDS = 7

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
  const own = Number(`1${Date.now()}`)
  await signInFresh(own)
  await storeCorpus(own, messageCount, conversations, {
    message: (i) => ({ format: 0, content: `message ${i}` }),
    unread: (i, messages) => i >= messages - conversations * 5,
    entry: (c) => ({ name: `user ${c}`, badge: 5, top: c % 50 === 0 ? 1 : 0 }),
  })
  const remove = registerBadgeTotals(handleTabBarBadge)

  const peer = peerId(conversations - 1)
  const page = { query: [] as number[], open: [] as number[], list: [] as number[], rawPage: [] as number[], rawList: [] as number[] }
  // The first reload after sign-in reads the entries, their last messages and the unread records.
  const [coldListMs] = await timed(() => updateReply())
  for (let round = 0; round < ROUNDS; round++) {
    page.query.push((await timed(() => GetMessageList(peer, '0', own)))[0])
    const chat = new ChatPage(initialChatState(String(peer), '0'), { displayed: () => true, scroll: () => undefined })
    page.open.push((await timed(() => chat.loadPage(true)))[0])
    page.list.push((await timed(() => updateReply()))[0])
    page.rawPage.push((await timed(() => rawFirstPage(peer, own)))[0])
    page.rawList.push((await timed(() => rawReplyList(own)))[0])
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
