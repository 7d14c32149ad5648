// Offline ingest benchmark: 5,000 messages over 50 conversations stored one by
// one through the local database's query layer in headless Chromium, against
// the same rows written with one batched IndexedDB transaction in the same run.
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
  // An empty page of the server's origin; the benchmark module is loaded into it.
  await page.route(`${origin}/bench`, (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>bench</title>' }))
  await page.goto(`${origin}/bench`)
  const result = await page.evaluate(
    async ([url, count]) => (await import(url)).run(count, 50),
    [`/@fs${join(root, "bench", "db-offline-ingest.page.ts")}`, Number(process.env.BENCH_MESSAGES ?? 5000)],
  )
  const perMessage = result.sequentialMs / result.messages
  console.log(`offline ingest: ${result.messages} messages over ${result.conversations} conversations`)
  console.log(`  sequential through the query layer: ${result.sequentialMs.toFixed(0)} ms (${perMessage.toFixed(2)} ms per message)`)
  console.log(`  one run through the query layer:    ${result.runMs.toFixed(0)} ms`)
  console.log(`  one batched IndexedDB transaction:  ${result.batchedMs.toFixed(0)} ms`)
  console.log(`  ratio sequential / batched:         ${(result.sequentialMs / result.batchedMs).toFixed(1)}x`)
  console.log(`  ratio run / batched:                ${(result.runMs / result.batchedMs).toFixed(1)}x`)
  console.log(`  conversation page (20 of ${result.messages / result.conversations}) on the full table: ${result.pageQueryMs.toFixed(1)} ms`)
  const verdict = (ms) => (ms <= TARGET_MS ? 'met' : 'NOT met')
  console.log(`  target ${TARGET_MS} ms: sequential ${verdict(result.sequentialMs)}, run ${verdict(result.runMs)}`)
  if (!result.sameEndState) {
    console.error('  end states differ between sequential, run and batched writing')
    process.exitCode = 1
  }
} finally {
  await context?.close()
  await server.close()
  await rm(profile, { recursive: true, force: true })
}
