// Search benchmark: 100,000 stored messages over 1,000 conversations in headless Chromium;
// the local search of a term as one query per conversation (the baseline) and as the single
// pass over the records kept in memory that the search box runs, in the same run, checked to
// give the same answer.
import { runInUiPage } from './support/chromium.mjs'

const messages = Number(process.env.BENCH_MESSAGES ?? 100_000)
const conversations = Number(process.env.BENCH_CONVERSATIONS ?? 1000)
const TARGET_MS = 500

const r = await runInUiPage('messaging-search.page.ts', [messages, conversations], { production: true })
const f = (v) => `${v.toFixed(1)} ms`
console.log(`search: ${r.messages} stored messages over ${r.conversations} conversations (medians)`)
console.log(`  first search after sign-in (reads the records into memory): ${f(r.coldMs)}   one plain read of the whole table: ${f(r.tableScanMs)}`)
for (const t of r.terms) {
  console.log(
    `  "${t.term}" (${t.hits} records in ${t.conversations} conversations): one query per conversation ${f(t.loopMs)}   single pass ${f(t.passMs)}   ` +
      `ratio ${(t.loopMs / t.passMs).toFixed(1)}x   target ${TARGET_MS} ms: ${t.passMs <= TARGET_MS ? 'met' : 'NOT met'}   same answer: ${t.same ? 'yes' : 'NO'}`,
  )
}
if (r.terms.some((t) => !t.same)) process.exitCode = 1
