// Runs inside headless Chromium: 100,000 stored messages over 1,000 conversations (one-to-one
// both ways, groups, link messages whose term sits in their JSON); times how long the search
// index takes to follow the writes, the first search of each term after a fresh sign-in, and
// later searches, both as one query per conversation and through the index, comparing their
// answers. Also the heap the search keeps, against the UTF-16 size of the texts it indexes.
import { closeDatabase, MessageService, ownConversations, whenSearchIndexSettled } from '@/db'
import { contentHolds } from '@/messaging/conversations/chatPage/messagePage'
import { searchConversations, searchEachConversation, type ConversationHits } from '@/messaging/history/search'
import { median, signInFresh, storeCorpus, timed } from './support/corpus'

const ROUNDS = 3
// A rare term that only occurs inside link JSON, a rare text, and one that matches nearly everything.
const TERMS = ['rareword', '消息 9999', '周报']

const shape = (hits: ConversationHits[]) => JSON.stringify(hits.map((h) => [h.entry.id, h.ids]))

declare const gc: (() => void) | undefined

/** The live heap once full collections free no more, or null when the page cannot collect or measure. */
async function heapAfterGc(): Promise<number | null> {
  const memory = (performance as Performance & { memory?: { usedJSHeapSize: number } }).memory
  if (typeof gc !== 'function' || !memory) return null
  // What finished requests and closed connections held is let go over later turns.
  let last = Infinity
  for (let round = 0; round < 10; round++) {
    await new Promise((resume) => setTimeout(resume, 500))
    gc()
    const used = memory.usedJSHeapSize
    if (used > last * 0.99) return Math.min(used, last)
    last = used
  }
  return last
}

export async function run(messageCount: number, conversations: number) {
  const own = Number(`1${Date.now()}`)
  await signInFresh(own)
  let textBytes = 0
  await storeCorpus(own, messageCount, conversations, {
    group: (c) => c % 10 === 0,
    message: (i) => {
      const message =
        i % 50 === 7
          ? { format: 6, content: JSON.stringify({ title: `文章 ${i}`, url: `https://news.example.com/${i % 997 === 7 ? 'rareword' : 'daily'}/${i}` }) }
          : { format: 0, content: `消息 ${i} 明天下午三点开会，记得带上周报` }
      textBytes += message.content.length * 2
      return message
    },
    entry: (c) => ({ name: `会话 ${c}` }),
  })
  const [indexMs] = await timed(() => whenSearchIndexSettled())
  const entries = await ownConversations()
  const [tableScanMs] = await timed(() => MessageService.getTable(contentHolds('rareword')))

  const first: Record<string, number> = {}
  for (const term of TERMS) {
    // A fresh sign-in: the index is opened and caught up by the search itself.
    await closeDatabase()
    await signInFresh(own)
    ;[first[term]] = await timed(() => searchConversations(entries, term))
  }

  await closeDatabase()
  await signInFresh(own)
  // The heap before: signed in, the index opened but not searched. What the previous sign-in's
  // reads held is let go only at the next read of the user's database (measured: tens of MB),
  // so one small read comes first.
  await whenSearchIndexSettled()
  await MessageService.getTable({ id: 1 })
  const heapBefore = await heapAfterGc()
  await searchConversations(entries, TERMS[0])
  const heapAfter = await heapAfterGc()

  const terms = []
  for (const term of TERMS) {
    const loop: number[] = []
    const index: number[] = []
    let same = true
    let answer: ConversationHits[] = []
    for (let round = 0; round < ROUNDS; round++) {
      const [loopMs, expected] = await timed(() => searchEachConversation(entries, term))
      const [indexRoundMs, got] = await timed(() => searchConversations(entries, term))
      loop.push(loopMs)
      index.push(indexRoundMs)
      same &&= shape(expected) === shape(got)
      answer = got
    }
    terms.push({
      term,
      hits: answer.reduce((n, h) => n + h.ids.length, 0),
      conversations: answer.length,
      firstMs: first[term],
      loopMs: median(loop),
      indexMs: median(index),
      same,
    })
  }
  await closeDatabase()
  const retainedBytes = heapBefore === null || heapAfter === null ? null : heapAfter - heapBefore
  return { messages: messageCount, conversations, indexMs, tableScanMs, textBytes, retainedBytes, terms }
}
