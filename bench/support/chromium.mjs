// Headless Chromium for the benchmarks (Debian's build, a fresh profile each launch), and a page
// served by the UI's own Vite configuration into which a benchmark module is loaded.
import { createRequire } from 'node:module'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'

export const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..')
const fromUi = createRequire(join(root, 'ui', 'package.json'))
const fromE2e = createRequire(join(root, 'e2e', 'package.json'))
const playwright = await import(pathToFileURL(fromE2e.resolve('playwright-core')).href)
const chromium = playwright.chromium ?? playwright.default.chromium

/**
 * Runs `use(context, profile)` in a browser of its own and closes it whatever happens. `memoryInfo`
 * lets pages read exact heap figures (`performance.memory`) and collect garbage (`gc()`); `args`
 * are more switches.
 */
export async function withChromium(use, { memoryInfo = false, args = [] } = {}) {
  const profile = await mkdtemp(join(tmpdir(), 'lumo-bench-profile-'))
  let context
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: process.env.CHROMIUM_BIN ?? '/usr/bin/chromium',
      headless: true,
      args: [
        '--headless',
        '--no-sandbox',
        '--disable-gpu',
        '--no-first-run',
        '--disable-background-networking',
        ...(memoryInfo ? ['--enable-precise-memory-info', '--js-flags=--expose-gc'] : []),
        ...args,
      ],
    })
    return await use(context, profile)
  } finally {
    await context?.close()
    await rm(profile, { recursive: true, force: true })
  }
}

/**
 * Loads bench/`moduleName` into an empty page of a Vite server of the UI and answers what its
 * `run(...args)` returns. `production` measures the code as shipped (development builds add
 * checks the product does not run); `prepare(page)` runs before the page opens; `proxy` passes
 * paths on to another server (Vite's `server.proxy`), as if the page's own origin answered them;
 * `memoryInfo` as for `withChromium`. With `thenReloaded` (the name of another export), the page
 * is reloaded after `run` (its storage stays) and the answer is that export's, given `run`'s.
 */
export async function runInUiPage(moduleName, args, { production = false, prepare, proxy, memoryInfo = false, thenReloaded } = {}) {
  if (production) process.env.NODE_ENV = 'production'
  const { createServer } = await import(pathToFileURL(fromUi.resolve('vite')).href)
  const server = await createServer({
    configFile: join(root, 'ui', 'vite.config.ts'),
    root: join(root, 'ui'),
    appType: 'custom',
    logLevel: 'error',
    server: { host: '127.0.0.1', port: 0, strictPort: false, fs: { allow: [root] }, hmr: false, proxy },
  })
  await server.listen()
  const origin = server.resolvedUrls.local[0].replace(/\/$/, '')
  try {
    return await withChromium(async (context) => {
      const page = context.pages()[0] ?? (await context.newPage())
      page.setDefaultTimeout(0)
      await page.route(`${origin}/bench`, (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>bench</title>' }))
      if (prepare) await prepare(page)
      await page.goto(`${origin}/bench`)
      const url = `/@fs${join(root, 'bench', moduleName)}`
      const answer = await page.evaluate(async ([url, args]) => (await import(url)).run(...args), [url, args])
      if (!thenReloaded) return answer
      await page.reload()
      return page.evaluate(async ([url, name, answer]) => (await import(url))[name](answer), [url, thenReloaded, answer])
    }, { memoryInfo })
  } finally {
    await server.close()
  }
}
