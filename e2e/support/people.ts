import type { BrowserContext, Page } from 'playwright-core'
import { launchBrowser, type RunningBrowser } from './browser'
import { signIn, type Session } from './session'

// People signed in through the real sign-in page, each in a browser of its own,
// plus the REST calls a second device of theirs makes.

export interface Person {
  page: Page
  id: number
  /** A REST session of its own (another device), used to send as this person. */
  api: Session
  reads: { path: string; body: unknown }[]
  browser: RunningBrowser
}

export async function until<T>(what: string, probe: () => T | false | undefined | Promise<T | false | undefined>, ms = 20_000): Promise<T> {
  const deadline = Date.now() + ms
  for (;;) {
    const value = await probe()
    if (value) return value
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`)
    await new Promise((r) => setTimeout(r, 50))
  }
}

export interface Answer<T = unknown> {
  code: number
  data: T
  message?: string
}

/** The service's envelope as it came, refusals included. */
export async function answerOf<T = unknown>(
  baseUrl: string,
  session: Session,
  method: string,
  path: string,
  body?: unknown,
): Promise<Answer<T>> {
  const res = await fetch(`${baseUrl}${path}`, {
    method,
    headers: { 'access-token': session.token, 'content-type': 'application/json', 'x-app-type': '2' },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  return (await res.json()) as Answer<T>
}

export async function rest<T = unknown>(baseUrl: string, session: Session, method: string, path: string, body?: unknown): Promise<T> {
  const answer = await answerOf<T>(baseUrl, session, method, path, body)
  if (answer.code !== 200) throw new Error(`${method} ${path}: ${answer.message ?? answer.code}`)
  return answer.data
}

export interface PersonOptions {
  /** More Chromium switches (fake camera and microphone for calls). */
  browserArgs?: readonly string[]
  /** Runs before the first page opens (init scripts). */
  prepare?: (context: BrowserContext) => Promise<void>
}

/** Signs in through the sign-in page and lands on the main pane; the caller closes `browser`. */
export async function person(baseUrl: string, telephone: string, password = 'lumo123', options: PersonOptions = {}): Promise<Person> {
  const browser = await launchBrowser(options.browserArgs)
  try {
    await options.prepare?.(browser.context)
    const page = await browser.context.newPage()
    const reads: Person['reads'] = []
    page.on('request', (req) => {
      const path = new URL(req.url()).pathname
      if (path.startsWith('/message/read')) reads.push({ path, body: req.postDataJSON() })
    })
    await page.goto(`${baseUrl}/login`)
    await page.locator('input[name="telephone"]').fill(telephone)
    await page.locator('input[name="password"]').fill(password)
    await page.getByRole('button', { name: '登录' }).click()
    await page.waitForURL((url) => url.pathname === '/', { timeout: 30_000 })
    await page.locator('.record-list').waitFor()
    const api = await signIn(baseUrl, telephone, password)
    return { page, id: api.user.id, api, reads, browser }
  } catch (e) {
    await browser.close()
    throw e
  }
}

/** The conversation list entry of a peer (action 0) or group (action 3). */
export const entry = (p: Person, sender: number, action = '0') => p.page.locator(`.record-item[data-sender="${sender}"][data-action="${action}"]`)

export async function openChat(p: Person, sender: number, action = '0') {
  await entry(p, sender, action).click()
  await p.page.waitForURL((url) => url.pathname === '/chat/group-chat' && url.searchParams.get('id') === String(sender))
}

/** Stored records with this server id, counted straight from the local database. */
export function storedCopies(p: Person, messageId: number): Promise<number> {
  return p.page.evaluate(
    ({ db, id }) =>
      new Promise<number>((done, fail) => {
        const open = indexedDB.open(db)
        open.onerror = () => fail(open.error)
        open.onsuccess = () => {
          const count = open.result.transaction('Messages').objectStore('Messages').index('messageId').count(id)
          count.onsuccess = () => done(count.result)
          count.onerror = () => fail(count.error)
        }
      }),
    { db: `zunoWeb_${p.id}`, id: messageId },
  )
}

/** Every row of one table of a person's local database. */
export function localRows<T = Record<string, unknown>>(p: Person, table: string): Promise<T[]> {
  return p.page.evaluate(
    ({ db, table }) =>
      new Promise<T[]>((done, fail) => {
        const open = indexedDB.open(db)
        open.onerror = () => fail(open.error)
        open.onsuccess = () => {
          const rows = open.result.transaction(table).objectStore(table).getAll()
          rows.onsuccess = () => done(rows.result as T[])
          rows.onerror = () => fail(rows.error)
        }
      }),
    { db: `zunoWeb_${p.id}`, table },
  )
}
