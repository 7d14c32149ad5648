import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { spawn, type ChildProcess } from 'node:child_process'
import { mkdtemp, rm } from 'node:fs/promises'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import type { Page, Request } from 'playwright-core'
import { launchBrowser, type RunningBrowser } from '../support/browser'
import { signIn, type Session } from '../support/session'

// The push channel of a signed-in page against the real service: bind,
// acknowledgement rules, reconnection after a service restart, and the
// sign-in from another device. The service is restarted on the same port and
// data directory, so this file runs its own process instead of the shared helper.

const repo = resolve(fileURLToPath(new URL('.', import.meta.url)), '..', '..')
const SERVER_BIN = process.env.LUMO_SERVER_BIN ? resolve(process.env.LUMO_SERVER_BIN) : resolve(repo, 'build', 'bin', 'lumo-server')
const ADMIN_TOKEN = 'e2e-push-channel'

let port: number
let dataDir: string
let serverProcess: ChildProcess
let base: string
let browser: RunningBrowser

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const probe = createServer()
    probe.once('error', fail)
    probe.listen(0, '127.0.0.1', () => {
      const address = probe.address()
      probe.close(() => (typeof address === 'object' && address ? done(address.port) : fail(new Error('no port'))))
    })
  })
}

function startService(): Promise<ChildProcess> {
  const args = ['--listen', `127.0.0.1:${port}`, '--data', dataDir, '--ui', resolve(repo, 'ui', 'dist'), '--demo', '--admin-token', ADMIN_TOKEN]
  const child = spawn(SERVER_BIN, args, { stdio: ['ignore', 'pipe', 'pipe'] })
  return new Promise((done, fail) => {
    let output = ''
    const timer = setTimeout(() => fail(new Error(`lumo-server not ready\n${output}`)), 30_000)
    child.stdout?.on('data', (chunk: Buffer) => {
      output += chunk.toString()
      if (output.includes('lumo-server listening on')) {
        clearTimeout(timer)
        done(child)
      }
    })
    child.stderr?.on('data', (chunk: Buffer) => void (output += chunk.toString()))
    child.once('exit', (code, signal) => {
      clearTimeout(timer)
      fail(new Error(`lumo-server exited (${code ?? signal})\n${output}`))
    })
  })
}

async function stopService(): Promise<void> {
  if (serverProcess.exitCode !== null || serverProcess.signalCode !== null) return
  const exited = new Promise((done) => serverProcess.once('exit', done))
  serverProcess.kill('SIGTERM')
  await exited
}

async function until<T>(what: string, probe: () => T | false | undefined | Promise<T | false | undefined>, ms = 15_000): Promise<T> {
  const deadline = Date.now() + ms
  for (;;) {
    const value = await probe()
    if (value) return value
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`)
    await new Promise((r) => setTimeout(r, 25))
  }
}

async function adminPush(uid: number, fields: Record<string, string>): Promise<number> {
  const res = await fetch(`${base}/admin/push`, {
    method: 'POST',
    headers: { 'x-admin-token': ADMIN_TOKEN, 'content-type': 'application/json' },
    body: JSON.stringify({ uid, ...fields }),
  })
  const body = (await res.json()) as { code: number; data: number }
  expect(body.code).toBe(200)
  return body.data
}

async function offlineIds(token: string): Promise<string[]> {
  const res = await fetch(`${base}/message/lookup/offline`, { headers: { 'access-token': token } })
  const body = (await res.json()) as { code: number; data: { id: string | number }[] }
  expect(body.code).toBe(200)
  return body.data.map((m) => String(m.id))
}

interface SignedInPage {
  page: Page
  session: Session
  console: string[]
  acknowledged: string[]
  sockets: { opened: number; closed: number }
}

/** A page of `context` holding the session, its push channel bound. */
async function openSignedIn(context: RunningBrowser['context'], telephone: string): Promise<SignedInPage> {
  const session = await signIn(base, telephone, 'lumo123')
  const page = await context.newPage()
  // The session is written from a document of the origin that runs no app code,
  // so no earlier session binds in between.
  await page.goto(`${base}/app/update.json`)
  await page.evaluate(({ token, user }) => {
    localStorage.clear()
    localStorage.setItem('isLogin', 'true')
    localStorage.setItem('user', JSON.stringify(user))
    localStorage.setItem('token', token)
  }, session)
  const lines: string[] = []
  const acknowledged: string[] = []
  page.on('console', (msg) => lines.push(msg.text()))
  const sockets = { opened: 0, closed: 0 }
  page.on('websocket', (ws) => {
    sockets.opened++
    ws.on('close', () => sockets.closed++)
  })
  page.on('request', (req) => {
    const path = new URL(req.url()).pathname
    if (path === '/message/receive/batch') {
      const { ids } = JSON.parse(req.postData() ?? '{}') as { ids: number[] }
      acknowledged.push(...ids.map(String))
    } else if (path.startsWith('/message/receive/')) acknowledged.push(path.slice('/message/receive/'.length))
  })
  // The page reads its offline list at start and again once bound; what is pushed before the
  // read after the bind ends would be taken by it.
  const isOfflineRead = (req: Request) => new URL(req.url()).pathname === '/message/lookup/offline'
  let readsInFlight = 0
  let readsAfterBind = 0
  const afterBind = new WeakSet<Request>()
  page.on('request', (req) => {
    if (!isOfflineRead(req)) return
    readsInFlight++
    if (lines.includes('上线响应')) afterBind.add(req)
  })
  const settle = (req: Request) => {
    if (!isOfflineRead(req)) return
    readsInFlight--
    if (afterBind.has(req)) readsAfterBind++
  }
  page.on('requestfinished', settle)
  page.on('requestfailed', settle)
  await page.goto(`${base}/`)
  await until('the bind reply', () => lines.includes('上线响应'))
  await until('the offline read after the bind', () => readsAfterBind > 0 && readsInFlight === 0)
  return { page, session, console: lines, acknowledged, sockets }
}

const count = (lines: string[], line: string) => lines.filter((l) => l === line).length

beforeAll(async () => {
  port = await freePort()
  dataDir = await mkdtemp(join(tmpdir(), 'lumo-e2e-push-'))
  base = `http://127.0.0.1:${port}`
  serverProcess = await startService()
  browser = await launchBrowser()
})

afterAll(async () => {
  await browser?.close()
  if (serverProcess) await stopService()
  await rm(dataDir, { recursive: true, force: true })
})

describe('push channel of a signed-in page', () => {
  it('binds the account with a device id kept in local storage', async () => {
    const { page, session } = await openSignedIn(browser.context, '13800000001')
    const stored = await page.evaluate(() => ({ account: localStorage.getItem('account'), deviceId: localStorage.getItem('deviceId') }))
    expect(stored.account).toBe(String(session.user.id))
    expect(stored.deviceId).toMatch(/^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$/)
    await page.close()
  })

  it('acknowledges a chat message and leaves "108" unacknowledged', async () => {
    const { page, session, acknowledged } = await openSignedIn(browser.context, '13800000002')
    const chatId = await adminPush(session.user.id, { action: '0', content: '你好', sender: '1', format: '0' })
    const typingId = await adminPush(session.user.id, { action: '108', sender: '1' })
    await until('the chat acknowledgement', () => acknowledged.includes(`${chatId}`))
    const offline = await until('the chat message to leave the offline list', async () => {
      const ids = await offlineIds(session.token)
      return !ids.includes(String(chatId)) && ids
    })
    expect(offline).toContain(String(typingId))
    expect(acknowledged).not.toContain(String(typingId))
    await page.close()
  })

  it('reconnects after the service restarts and binds the same device again', async () => {
    const { page, session, console: lines, acknowledged } = await openSignedIn(browser.context, '13800000003')
    const deviceId = await page.evaluate(() => localStorage.getItem('deviceId'))
    await stopService()
    serverProcess = await startService()
    await until('the bind reply after the restart', () => count(lines, '上线响应') === 2)
    expect(await page.evaluate(() => localStorage.getItem('deviceId'))).toBe(deviceId)
    const id = await adminPush(session.user.id, { action: '0', content: '重启之后', sender: '1', format: '0' })
    await until('the acknowledgement after the restart', () => acknowledged.includes(`${id}`))
    await page.close()
  })

  it('a sign-in from another device shows the notice and the first page stays disconnected', async () => {
    const first = await openSignedIn(browser.context, '13800000004')
    const other = await launchBrowser()
    try {
      const second = await openSignedIn(other.context, '13800000004')
      const dialog = first.page.getByText('在另外一台设备Chrome上登陆了', { exact: false })
      await dialog.waitFor()
      expect(await first.page.getByText('登录提示').isVisible()).toBe(true)
      // The service drops the first page's connection; the page neither
      // acknowledged the "999" nor connects again.
      await until('the first connection to close', () => first.sockets.closed === first.sockets.opened)
      const opened = first.sockets.opened
      await first.page.waitForTimeout(500)
      expect(first.sockets.opened).toBe(opened)
      expect(count(first.console, '开始连接socket')).toBe(opened)
      // The start-up offline fetch acknowledges its batch as "all"; no push
      // message of this connection is acknowledged on its own.
      expect(first.acknowledged.filter((ack) => ack !== 'all')).toEqual([])
      await first.page.getByRole('button', { name: '确定' }).click()
      await first.page.waitForURL((url) => url.pathname === '/login')
      // The sign-in page reloads right after it opens; read once it has settled.
      await until('the session to be cleared', () =>
        first.page.evaluate(() => localStorage.getItem('token') === null).catch(() => false),
      )
      await second.page.close()
    } finally {
      await other.close()
      await first.page.close()
    }
  })
})
