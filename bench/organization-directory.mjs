// Organization directory benchmark: 10,000 people in 300 departments in headless Chromium; the
// side list opening a department and searching it by name, each against the same rows read
// from IndexedDB and rendered as a flat list in the same run.
import { runInUiPage } from './support/chromium.mjs'

const people = Number(process.env.BENCH_PEOPLE ?? 10_000)
const departments = Number(process.env.BENCH_DEPARTMENTS ?? 300)
const OPEN_TARGET_MS = 100
const SEARCH_TARGET_MS = 30

const r = await runInUiPage('organization-directory.page.ts', [people, departments], { production: true })
const f = (v) => `${v.toFixed(1)} ms`
const met = (v, target) => (v <= target ? 'met' : 'NOT met')
console.log(`organization directory: ${r.people} people in ${r.departments} departments (medians)`)
for (const c of r.results) {
  console.log(`  ${c.label}, ${c.members} members:`)
  console.log(
    `    open and render: ${f(c.openMs)}   flat list: ${f(c.rawOpenMs)}   ratio ${(c.openMs / c.rawOpenMs).toFixed(1)}x   target ${OPEN_TARGET_MS} ms: ${met(c.openMs, OPEN_TARGET_MS)}`,
  )
  console.log(`    of which the members query: ${f(c.queryMs)}   raw index read: ${f(c.rawReadMs)}   ratio ${(c.queryMs / c.rawReadMs).toFixed(1)}x`)
  console.log(
    `    name search (${c.hits} hits): ${f(c.searchMs)}   flat list: ${f(c.rawSearchMs)}   ratio ${(c.searchMs / c.rawSearchMs).toFixed(1)}x   target ${SEARCH_TARGET_MS} ms: ${met(c.searchMs, SEARCH_TARGET_MS)}`,
  )
}
console.log(`  longest task: ${f(r.longestTaskMs)}   (goal: none over 100 ms)`)
