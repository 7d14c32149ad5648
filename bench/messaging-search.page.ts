// Runs inside headless Chromium: 100,000 stored messages over 1,000 conversations (one-to-one
// both ways, groups, link messages whose term sits in their JSON). `run` stores them and times
// how long the search index takes to follow; `afterReload`, in a fresh page as after a start,
// times the first search of each term after sign-in, the heap that search keeps against the
// UTF-16 size of the texts, and later searches both as one query per conversation and through
// the index, comparing their answers.
import { closeDatabase, MessageService, ownConversations, whenSearchIndexSettled } from '@/db'
import { contentHolds } from '@/messaging/conversations/chatPage/messagePage'
import { searchConversations, searchEachConversation, type ConversationHits } from '@/messaging/history/search'
import { median, signInFresh, storeCorpus, timed } from './support/corpus'

const ROUNDS = 3
// A rare term that only occurs inside link JSON, a rare text, and one that matches nearly everything.
const TERMS = ['rareword', '消息 9999', '周报']

const shape = (hits: ConversationHits[]) => JSON.stringify(hits.map((h) => [h.entry.id, h.ids]))

declare const gc: (() => void) | undefined

/** The live heap after full collections, or null when the page cannot collect or measure. */
async function heapAfterGc(): Promise<number | null> {
  const memory = (performance as Performance & { memory?: { usedJSHeapSize: number } }).memory
  if (typeof gc !== 'function' || !memory) return null
  // One collection may leave what later turns let go: the lowest of several rounds.
  let lowest = Infinity
  for (let round = 0; round < 6; round++) {
    await new Promise((resume) => setTimeout(resume, 300))
    gc()
    gc()
    lowest = Math.min(lowest, memory.usedJSHeapSize)
  }
  return lowest
}

interface Stored {
  own: number
  messages: number
  conversations: number
  textBytes: number
  indexMs: number
}

export async function run(messages: number, conversations: number): Promise<Stored> {
  const own = Number(`1${Date.now()}`)
  await signInFresh(own)
  let textBytes = 0
  await storeCorpus(own, messages, conversations, {
    group: (c) => c % 10 === 0,
    message: (i) => {
      const message =
        i % 50 === 7
          ? {
              format: 6,
              content: JSON.stringify({ title: `文章 ${i}`, url: `https://news.example.com/${i % 997 === 7 ? 'rareword' : 'daily'}/${i}` }),
            }
          : { format: 0, content: `消息 ${i} 明天下午三点开会，记得带上周报` }
      textBytes += message.content.length * 2
      return message
    },
    entry: (c) => ({ name: `会话 ${c}` }),
  })
  const [indexMs] = await timed(() => whenSearchIndexSettled())
  await closeDatabase()
  return { own, messages, conversations, textBytes, indexMs }
}

export async function afterReload(stored: Stored) {
  const { own } = stored
  await signInFresh(own)
  const entries = await ownConversations()
  // The first measure of a fresh page still holds tens of MB of what loading it left (measured);
  // the second is steady.
  await heapAfterGc()
  const heapBefore = await heapAfterGc()
  const first: Record<string, number> = {}
  ;[first[TERMS[0]]] = await timed(() => searchConversations(entries, TERMS[0]))
  const heapAfter = await heapAfterGc()
  for (const term of TERMS.slice(1)) {
    // Signed in afresh: the index is opened and caught up by the search itself.
    await closeDatabase()
    await signInFresh(own)
    ;[first[term]] = await timed(() => searchConversations(entries, term))
  }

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
  const [tableScanMs] = await timed(() => MessageService.getTable(contentHolds('rareword')))
  await closeDatabase()
  const retainedBytes = heapBefore === null || heapAfter === null ? null : heapAfter - heapBefore
  return { ...stored, tableScanMs, retainedBytes, terms }
}
