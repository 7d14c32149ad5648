// Offline ingest benchmark: an offline list of 5,000 chat messages over 50
// conversations through the real offline path (message model and conversation
// updater) in headless Chromium, with runs of chat messages stored together and
// message by message, against one raw IndexedDB transaction in the same run.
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

const TARGET_MS = 5000
const count = Number(process.env.BENCH_MESSAGES ?? 5000)
// Message by message is slow on large lists; BENCH_ALONE=0 leaves it out.
const compareAlone = process.env.BENCH_ALONE !== '0'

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
  // An empty page of the server's origin; the benchmark module is loaded into it.
  await page.route(`${origin}/bench`, (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>bench</title>' }))
  await page.goto(`${origin}/bench`)
  page.on('console', (message) => {
    if (message.type() === 'info') console.log(message.text())
  })
  const result = await page.evaluate(
    async ([url, n, alone]) => (await import(url)).run(n, 50, alone),
    [`/@fs${join(root, 'bench', 'db-offline-ingest.page.ts')}`, count, compareAlone],
  )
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
} finally {
  await context?.close()
  await server.close()
  await rm(profile, { recursive: true, force: true })
}
