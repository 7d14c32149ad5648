// Runs inside headless Chromium: 100,000 stored messages over 1,000 conversations (one-to-one
// both ways, groups, link messages whose term sits in their JSON); times the local search of a
// few terms as one query per conversation and as the pass over the records kept in memory, and
// compares their answers. The first search, which reads the records into memory, and one plain
// read of the whole table are reported on their own.
import { closeDatabase, MessageService, ownConversations } from '@/db'
import { contentHolds } from '@/messaging/conversations/chatPage/messagePage'
import { searchConversations, searchEachConversation, type ConversationHits } from '@/messaging/history/search'
import { median, signInFresh, storeCorpus, timed } from './support/corpus'

const ROUNDS = 3

const shape = (hits: ConversationHits[]) => JSON.stringify(hits.map((h) => [h.entry.id, h.ids]))

export async function run(messageCount: number, conversations: number) {
  const own = Number(`1${Date.now()}`)
  await signInFresh(own)
  await storeCorpus(own, messageCount, conversations, {
    group: (c) => c % 10 === 0,
    message: (i) =>
      i % 50 === 7
        ? { format: 6, content: JSON.stringify({ title: `文章 ${i}`, url: `https://news.example.com/${i % 997 === 7 ? 'rareword' : 'daily'}/${i}` }) }
        : { format: 0, content: `消息 ${i} 明天下午三点开会，记得带上周报` },
    entry: (c) => ({ name: `会话 ${c}` }),
  })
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
