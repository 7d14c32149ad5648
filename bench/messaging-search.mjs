// Search benchmark: 100,000 stored messages over 1,000 conversations in headless Chromium;
// the local search of a term as one query per conversation (the baseline) and as the single
// pass over the records kept in memory that the search box runs, in the same run, checked to
// give the same answer.
import { createRequire } from 'node:module'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'

const root = join(dirname(fileURLToPath(import.meta.url)), '..')
const fromUi = createRequire(join(root, 'ui', 'package.json'))
const fromE2e = createRequire(join(root, 'e2e', 'package.json'))
const { createServer } = await import(pathToFileURL(fromUi.resolve('vite')).href)
const playwright = await import(pathToFileURL(fromE2e.resolve('playwright-core')).href)
const chromium = playwright.chromium ?? playwright.default.chromium

const messages = Number(process.env.BENCH_MESSAGES ?? 100_000)
const conversations = Number(process.env.BENCH_CONVERSATIONS ?? 1000)
const TARGET_MS = 500

process.env.NODE_ENV = 'production'
const server = await createServer({
  configFile: join(root, 'ui', 'vite.config.ts'),
  root: join(root, 'ui'),
  appType: 'custom',
  logLevel: 'error',
  server: { host: '127.0.0.1', port: 0, strictPort: false, fs: { allow: [root] }, hmr: false },
})
await server.listen()
const origin = server.resolvedUrls.local[0].replace(/\/$/, '')
const profile = await mkdtemp(join(tmpdir(), 'lumo-bench-profile-'))
let context
try {
  context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM_BIN ?? '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  })
  const page = context.pages()[0] ?? (await context.newPage())
  page.setDefaultTimeout(0)
  await page.route(`${origin}/bench`, (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>bench</title>' }))
  await page.goto(`${origin}/bench`)
  const r = await page.evaluate(
    async ([url, n, c]) => (await import(url)).run(n, c),
    [`/@fs${join(root, 'bench', 'messaging-search.page.ts')}`, messages, conversations],
  )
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
} finally {
  await context?.close()
  await server.close()
  await rm(profile, { recursive: true, force: true })
}
