// Conversation benchmark: 100,000 stored messages over 1,000 conversations in headless
// Chromium; first page of a conversation and the conversation list reload, each against
// raw IndexedDB reads of the same rows in the same run.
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
const PAGE_TARGET_MS = 50
const LIST_TARGET_MS = 100

// Measure the code as shipped: development builds add checks (the store's strict mode walks
// the whole state, conversation list included, on every commit) that the product does not run.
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
  // Receipts of the opened page go nowhere.
  await page.route('**/message/read**', (route) => route.fulfill({ contentType: 'application/json', body: '{"code":200}' }))
  await page.goto(`${origin}/bench`)
  const r = await page.evaluate(
    async ([url, n, c]) => (await import(url)).run(n, c),
    [`/@fs${join(root, 'bench', 'messaging-conversations.page.ts')}`, messages, conversations],
  )
  const f = (v) => `${v.toFixed(1)} ms`
  console.log(`conversations: ${r.messages} stored messages over ${r.conversations} conversations (medians)`)
  console.log(`  first page query (GetMessageList):   ${f(r.pageQueryMs)}   raw index read: ${f(r.rawPageMs)}   ratio ${(r.pageQueryMs / r.rawPageMs).toFixed(1)}x`)
  console.log(`  first page open (load, read, reload): ${f(r.pageOpenMs)}   target ${PAGE_TARGET_MS} ms: ${r.pageOpenMs <= PAGE_TARGET_MS ? 'met' : 'NOT met'}`)
  console.log(`  updateReply (list and totals):       ${f(r.updateReplyMs)}   raw join: ${f(r.rawListMs)}   ratio ${(r.updateReplyMs / r.rawListMs).toFixed(1)}x   target ${LIST_TARGET_MS} ms: ${r.updateReplyMs <= LIST_TARGET_MS ? 'met' : 'NOT met'}`)
  console.log(`  first updateReply after sign-in:     ${f(r.coldListMs)}   (reads the rows kept in memory afterwards)`)
} finally {
  await context?.close()
  await server.close()
  await rm(profile, { recursive: true, force: true })
}
