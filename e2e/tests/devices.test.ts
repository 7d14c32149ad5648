import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { entry, openChat, person as signedIn, rest as restAt, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'
import { signIn, type Session } from '../support/session'

// One account on more than one device: what a device that was away, or never
// used before, shows after signing in.

let server: RunningServer
const people: Person[] = []

const rest = <T = unknown>(session: Session, method: string, path: string, body?: unknown) => restAt<T>(server.url, session, method, path, body)
const send = (from: Session, to: number, content: string) => rest<number>(from, 'POST', '/message', { uid: to, content, format: 0 })

async function person(telephone: string): Promise<Person> {
  const p = await signedIn(server.url, telephone)
  people.push(p)
  return p
}

/** Texts of the open chat's bubbles, each marked as mine or the other side's. */
const bubbles = (page: Page) =>
  page.locator('.chat-messages .bubble-row').evaluateAll((rows) =>
    rows.map((row) => `${row.classList.contains('me') ? 'me' : 'other'}:${row.querySelector('.content')?.textContent?.trim() ?? ''}`),
  )

beforeAll(async () => {
  server = await startServer({ demo: true })
}, 60_000)

afterAll(async () => {
  for (const p of people) await p.browser.close()
  await server?.stop()
})

describe('signing in on a device', () => {
  it('a first sign-in shows the recent conversations and their history from both sides', async () => {
    const zhang = await signIn(server.url, '13800000001', 'lumo123')
    const li = await signIn(server.url, '13800000002', 'lumo123')
    await send(zhang, li.user.id, '李四，周会改到三点')
    await send(li, zhang.user.id, '收到，三点见')
    // Read on another device: nothing waits in the offline list any more.
    await rest(li, 'GET', '/message/lookup/offline')
    await rest(li, 'POST', '/message/receive/all')

    const onNewDevice = await person('13800000002')
    const item = entry(onNewDevice, zhang.user.id)
    await item.waitFor()
    expect(await item.locator('.record-preview').innerText()).toContain('收到，三点见')
    expect(await item.locator('.record-badge').count()).toBe(0)
    await openChat(onNewDevice, zhang.user.id)
    // The demo data holds earlier messages of the two; the last two are these.
    await expect
      .poll(() => bubbles(onNewDevice.page).then((shown) => shown.slice(-2)), { timeout: 20_000 })
      .toEqual(['other:李四，周会改到三点', 'me:收到，三点见'])
  }, 120_000)

  it('own messages sent from another device while this one was closed arrive, with the replies', async () => {
    const first = await person('13800000003') // 王五, then closed
    const wang = first.id
    await first.page.close()

    const second = await person('13800000003') // takes the account over
    const zhang = await signIn(server.url, '13800000001', 'lumo123')
    // Sent from the second device's own session, as its composer does.
    const sent = await second.page.evaluate(async (to) => {
      const res = await fetch('/message', {
        method: 'POST',
        headers: { 'access-token': localStorage.getItem('token') ?? '', 'content-type': 'application/json' },
        body: JSON.stringify({ uid: to, content: '我在另一台电脑上', format: 0 }),
      })
      return ((await res.json()) as { code: number }).code
    }, zhang.user.id)
    expect(sent).toBe(200)
    await send(zhang, wang, '好的，看到了')
    await second.page.locator('.record-preview', { hasText: '好的，看到了' }).waitFor()
    await second.browser.close()
    people.splice(people.indexOf(second), 1)

    // Back on the first device: its session was taken over, so it signs in again.
    const page = await first.browser.context.newPage()
    await page.goto(`${server.url}/link`)
    await page.evaluate(() => ['isLogin', 'user', 'token'].forEach((key) => localStorage.removeItem(key)))
    await page.goto(`${server.url}/login`)
    await page.locator('input[name="telephone"]').fill('13800000003')
    await page.locator('input[name="password"]').fill('lumo123')
    await page.getByRole('button', { name: '登录' }).click()
    await page.waitForURL((url) => url.pathname === '/', { timeout: 30_000 })
    const back = { ...first, page }
    await entry(back, zhang.user.id).waitFor()
    await openChat(back, zhang.user.id)
    await until('both sides in the chat', async () => {
      const shown = await bubbles(page)
      return shown.includes('me:我在另一台电脑上') && shown.includes('other:好的，看到了') && shown
    })
  }, 180_000)
})
