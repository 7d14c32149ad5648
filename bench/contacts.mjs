// Contact list benchmark: 2,000 friends in headless Chromium; first render of the address book's
// side list, the letter grouping alone and the name search per keystroke, each against the same rows
// read straight from IndexedDB (and rendered as a flat list, or plainly sorted) in the same run.
import { runInUiPage } from './support/chromium.mjs'

const friends = Number(process.env.BENCH_FRIENDS ?? 2000)
const RENDER_TARGET_MS = 100
const KEY_TARGET_MS = 30
const LONG_TASK_MS = 100

const r = await runInUiPage('contacts.page.ts', [friends], { production: true })
const f = (v) => `${v.toFixed(1)} ms`
const met = (v, target) => `target ${target} ms: ${v <= target ? 'met' : 'NOT met'}`
console.log(`contacts: ${r.friends} friends (medians)`)
console.log(`  first render of the side list (read, groups, shown): ${f(r.listMs)}   flat list of the raw rows: ${f(r.rawListMs)}   ratio ${(r.listMs / r.rawListMs).toFixed(1)}x   ${met(r.listMs, RENDER_TARGET_MS)}`)
console.log(`    the first one in the page (cold):                 ${f(r.coldListMs)}`)
console.log(`    findFriends alone:                                ${f(r.queryMs)}   raw read of the rows: ${f(r.rawReadMs)}   ratio ${(r.queryMs / r.rawReadMs).toFixed(1)}x`)
console.log(`  letter grouping:                                   ${f(r.groupMs)}   plain sort by name: ${f(r.sortMs)}   ratio ${(r.groupMs / r.sortMs).toFixed(1)}x`)
console.log(`  name search per keystroke (typed to shown):        ${f(r.keyMs)} (slowest ${f(r.keyMaxMs)})   raw read, filter, flat list: ${f(r.rawKeyMs)}   ratio ${(r.keyMs / r.rawKeyMs).toFixed(1)}x   ${met(r.keyMs, KEY_TARGET_MS)}`)
console.log(`  long tasks of the side list: ${r.longTasks}, longest ${f(r.longestTaskMs)}   limit ${LONG_TASK_MS} ms: ${r.longestTaskMs <= LONG_TASK_MS ? 'met' : 'NOT met'}   (longest of the whole run, baselines included: ${f(r.longestOverallMs)})`)
