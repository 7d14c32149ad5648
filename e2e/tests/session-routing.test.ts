import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { launchBrowser, type RunningBrowser } from '../support/browser'
import { startServer, type RunningServer } from '../support/server'
import { signIn } from '../support/session'

let server: RunningServer
let browser: RunningBrowser

beforeAll(async () => {
  server = await startServer({ demo: true })
  browser = await launchBrowser()
})

afterAll(async () => {
  await browser?.close()
  await server?.stop()
})

async function freshPage(): Promise<Page> {
  const page = await browser.context.newPage()
  await page.goto(`${server.url}/link`)
  await page.evaluate(() => localStorage.clear())
  return page
}

const pathOf = (page: Page) => {
  const url = new URL(page.url())
  return url.pathname + url.search
}

describe('sign-in routing in a plain browser', () => {
  it('sends a visitor without a session from "/" to the sign-in page', async () => {
    const page = await freshPage()
    await page.goto(`${server.url}/`)
    await page.waitForURL((url) => url.pathname === '/login')
    expect(pathOf(page)).toBe('/login?redirect=/')
    expect(await page.title()).toBe('LumoIM+')
    await page.close()
  })

  it('sends a signed-in user away from the sign-in page to the main pane', async () => {
    const session = await signIn(server.url, '13800000001', 'lumo123')
    const page = await freshPage()
    await page.evaluate(({ token, user }) => {
      localStorage.setItem('isLogin', 'true')
      localStorage.setItem('user', JSON.stringify(user))
      localStorage.setItem('token', token)
    }, session)

    await page.goto(`${server.url}/login`)
    await page.waitForURL((url) => url.pathname === '/')
    expect(pathOf(page)).toBe('/')
    // The shell replaced the loader and shows the empty main pane.
    await page.getByText('LumoIM+', { exact: true }).waitFor()
    expect(await page.locator('.boot-loader').count()).toBe(0)
    expect(await page.locator('img[src="/assets/logo.d6607b4f.png"]').isVisible()).toBe(true)
    await page.close()
  })

  it('signs out with the service and reloads when the window is closed', async () => {
    const session = await signIn(server.url, '13800000002', 'lumo123')
    const page = await freshPage()
    await page.evaluate(({ token, user }) => {
      localStorage.setItem('isLogin', 'true')
      localStorage.setItem('user', JSON.stringify(user))
      localStorage.setItem('token', token)
    }, session)
    await page.goto(`${server.url}/`)
    await page.locator('button[title="关闭"]').click()
    await page.getByText('确认退出应用程序吗？').waitFor()

    const loggedOut = page.waitForResponse((res) => new URL(res.url()).pathname === '/user/logout')
    await page.getByRole('button', { name: '退出程序' }).click()
    expect((await loggedOut).status()).toBe(200)
    await page.waitForURL((url) => url.pathname === '/login')
    expect(pathOf(page)).toBe('/login?redirect=/')
    expect(await page.evaluate(() => localStorage.getItem('token'))).toBeNull()

    // The service no longer honours the token.
    const res = await fetch(`${server.url}/account/data`, { headers: { 'access-token': session.token } })
    expect([401, 403]).toContain(res.status)
    await page.close()
  })
})

// The files of the UI build that carry the features (database, push channel, messaging) and the
// steps after sign-in: each is a dynamic entry of the build, found by its source in the manifest.
function featureFiles(): string[] {
  const dist = process.env.LUMO_UI_DIST ? resolve(process.env.LUMO_UI_DIST) : resolve(__dirname, '..', '..', 'ui', 'dist')
  const manifest = JSON.parse(readFileSync(resolve(dist, '.vite', 'manifest.json'), 'utf8')) as Record<string, { file: string }>
  return ['shell/boot/installFeatures.ts', 'shell/signin/signInSteps.ts'].map((source) => {
    if (!manifest[source]) throw new Error(`the UI build has no chunk of its own for ${source}`)
    return `/${manifest[source].file}`
  })
}

describe('what the sign-in page loads', () => {
  it('shows the form without the features, and loads them for the sign-in itself', async () => {
    const features = featureFiles()
    const page = await freshPage()
    const databases = () => page.evaluate(async () => (await indexedDB.databases()).map((db) => db.name).sort())
    const before = await databases()
    const requested: string[] = []
    page.on('request', (request) => requested.push(new URL(request.url()).pathname))

    await page.goto(`${server.url}/login`)
    await page.locator('input[name="telephone"]').waitFor()
    await page.waitForLoadState('networkidle')
    expect(requested.filter((path) => features.includes(path))).toEqual([])
    expect(await databases()).toEqual(before)

    await page.locator('input[name="telephone"]').fill('13800000004')
    await page.locator('input[name="password"]').fill('lumo123')
    await page.getByRole('button', { name: '登录' }).click()
    await page.waitForURL((url) => url.pathname === '/', { timeout: 30_000 })
    await page.locator('.menu-bar [title="聊天"]').waitFor()
    expect(features.filter((path) => !requested.includes(path))).toEqual([])
    await page.close()
  })
})
