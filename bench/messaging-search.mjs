// Search benchmark: 100,000 stored messages over 1,000 conversations in headless Chromium;
// the local search of a term as one query per conversation (the baseline) and through the
// persistent search index that the search box uses, in the same run, checked to give the same
// answer (the exit status). Prints the first search after sign-in in a freshly loaded page and
// the heap that search keeps against the size of the texts, each with its goal.
import { runInUiPage } from './support/chromium.mjs'

const messages = Number(process.env.BENCH_MESSAGES ?? 100_000)
const conversations = Number(process.env.BENCH_CONVERSATIONS ?? 1000)
const FIRST_GOAL_MS = 200
const MEMORY_GOAL = 1.0

const r = await runInUiPage('messaging-search.page.ts', [messages, conversations], {
  production: true,
  memoryInfo: true,
  thenReloaded: 'afterReload',
})
const f = (v) => `${v.toFixed(1)} ms`
const met = (ok) => (ok ? 'met' : 'NOT met')
console.log(`search: ${r.messages} stored messages over ${r.conversations} conversations (medians of later searches)`)
console.log(`  index follows the corpus write: ${f(r.indexMs)} after it committed   one plain read of the whole table: ${f(r.tableScanMs)}`)
for (const t of r.terms) {
  console.log(
    `  "${t.term}" (${t.hits} records in ${t.conversations} conversations): first search after sign-in ${f(t.firstMs)} ` +
      `= ${(t.firstMs / r.tableScanMs).toFixed(3)}x one plain read of the table ` +
      `(goal ≤ ${FIRST_GOAL_MS} ms: ${met(t.firstMs <= FIRST_GOAL_MS)})   later: one query per conversation ${f(t.loopMs)}   ` +
      `index ${f(t.indexMs)}   same answer: ${t.same ? 'yes' : 'NO'}`,
  )
}
const worst = Math.max(...r.terms.map((t) => t.firstMs))
console.log(
  `  first search after sign-in ${worst.toFixed(0)} ms (slowest term; goal ≤ ${FIRST_GOAL_MS} ms: ${met(worst <= FIRST_GOAL_MS)})`,
)
const mb = (bytes) => `${(bytes / 1024 / 1024).toFixed(1)} MB`
if (r.retainedBytes === null) console.log('  retained memory: not measurable in this browser')
else {
  const ratio = r.retainedBytes / r.textBytes
  console.log(
    `  retained memory after the first search ${mb(r.retainedBytes)} against ${mb(r.textBytes)} of text: ` +
      `${ratio.toFixed(2)}x (goal ≤ ${MEMORY_GOAL.toFixed(1)}x: ${met(ratio <= MEMORY_GOAL)})`,
  )
}
if (r.terms.some((t) => !t.same)) process.exitCode = 1
