// Offline ingest benchmark: an offline list of 5,000 chat messages over 50
// conversations through the real offline path (message model and conversation
// updater) in headless Chromium, with runs of chat messages stored together and
// message by message, against one raw IndexedDB transaction in the same run.
import { runInUiPage } from './support/chromium.mjs'

const TARGET_MS = 5000
const count = Number(process.env.BENCH_MESSAGES ?? 5000)
// Message by message is slow on large lists; BENCH_ALONE=0 leaves it out.
const compareAlone = process.env.BENCH_ALONE !== '0'

const result = await runInUiPage('db-offline-ingest.page.ts', [count, 50, compareAlone], {
  prepare: (page) =>
    page.on('console', (message) => {
      if (message.type() === 'info') console.log(message.text())
    }),
})
const ms = (value) => `${value.toFixed(0)} ms (${(value / result.messages).toFixed(2)} ms per message)`
console.log(`offline ingest (getOfflines): ${result.messages} messages over ${result.conversations} conversations`)
console.log(`  runs stored together:              ${ms(result.runMs)}`)
if (result.aloneMs !== null) console.log(`  message by message:                ${ms(result.aloneMs)}`)
console.log(`  message model only (runs):         ${ms(result.modelOnlyMs)}`)
console.log(`  one raw IndexedDB transaction:     ${result.batchedMs.toFixed(0)} ms`)
console.log(`  ratio runs / raw:                  ${(result.runMs / result.batchedMs).toFixed(1)}x`)
if (result.aloneMs !== null) console.log(`  ratio message by message / runs:   ${(result.aloneMs / result.runMs).toFixed(1)}x`)
console.log(`  conversation page (20 of ${result.messages / result.conversations}) on the full table: ${result.pageQueryMs.toFixed(1)} ms`)
console.log(`  target ${TARGET_MS} ms for runs: ${result.runMs <= TARGET_MS ? 'met' : 'NOT met'}`)
if (result.sameEndState === false) {
  console.error('  end states differ between runs and message by message')
  process.exitCode = 1
}
