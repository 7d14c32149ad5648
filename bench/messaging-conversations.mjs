// Conversation benchmark: 100,000 stored messages over 1,000 conversations in headless
// Chromium; first page of a conversation and the conversation list reload, each against
// raw IndexedDB reads of the same rows in the same run.
import { runInUiPage } from './support/chromium.mjs'

const messages = Number(process.env.BENCH_MESSAGES ?? 100_000)
const conversations = Number(process.env.BENCH_CONVERSATIONS ?? 1000)
const PAGE_TARGET_MS = 50
const LIST_TARGET_MS = 100

const r = await runInUiPage('messaging-conversations.page.ts', [messages, conversations], {
  production: true,
  // Receipts of the opened page go nowhere.
  prepare: (page) => page.route('**/message/read**', (route) => route.fulfill({ contentType: 'application/json', body: '{"code":200}' })),
})
const f = (v) => `${v.toFixed(1)} ms`
console.log(`conversations: ${r.messages} stored messages over ${r.conversations} conversations (medians)`)
console.log(`  first page query (GetMessageList):   ${f(r.pageQueryMs)}   raw index read: ${f(r.rawPageMs)}   ratio ${(r.pageQueryMs / r.rawPageMs).toFixed(1)}x`)
console.log(`  first page open (load, read, reload): ${f(r.pageOpenMs)}   target ${PAGE_TARGET_MS} ms: ${r.pageOpenMs <= PAGE_TARGET_MS ? 'met' : 'NOT met'}`)
console.log(`  updateReply (list and totals):       ${f(r.updateReplyMs)}   raw join: ${f(r.rawListMs)}   ratio ${(r.updateReplyMs / r.rawListMs).toFixed(1)}x   target ${LIST_TARGET_MS} ms: ${r.updateReplyMs <= LIST_TARGET_MS ? 'met' : 'NOT met'}`)
console.log(`  first updateReply after sign-in:     ${f(r.coldListMs)}   (reads the rows kept in memory afterwards)`)
