import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { Locator } from 'playwright-core'
import { entry, openChat, person, rest, storedCopies, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'

// How received messages look and behave in the open chat: burn-after-reading
// and hostile HTML, with the peer writing through the REST API.

let server: RunningServer
let wang: Person // receiver, in the browser
let zhao: Person // sender

const send = (content: string, extra: Record<string, unknown> = {}) =>
  rest<string | number>(server.url, zhao.api, 'POST', '/message', { uid: wang.id, content, format: 0, ...extra }).then(Number)

const chat = () => wang.page.locator('.chat-messages')
const bubble = (text: string) => chat().locator('.entry', { hasText: text })

beforeAll(async () => {
  server = await startServer({ demo: true, adminToken: 'e2e-views' })
  wang = await person(server.url, '13800000003')
  zhao = await person(server.url, '13800000004')
  await send('你好')
  await entry(wang, zhao.id).waitFor()
  await openChat(wang, zhao.id)
  await bubble('你好').waitFor()
}, 120_000)

afterAll(async () => {
  await wang?.browser.close()
  await zhao?.browser.close()
  await server?.stop()
})

describe('burn after reading', () => {
  it('a received message counts down once shown and is then gone from the view and the local database', async () => {
    const id = await send('阅后即焚内容', { age: 6 })
    const burning = bubble('阅后即焚内容')
    const countdown = burning.locator('.burn')
    await countdown.waitFor()
    const seconds = async () => Number(/^(\d+)s$/.exec((await countdown.innerText()).trim())?.[1] ?? NaN)
    const first = await seconds()
    expect(first).toBeGreaterThan(0)
    expect(first).toBeLessThanOrEqual(6)
    expect(await storedCopies(wang, id)).toBe(1)
    // It is read on arrival in the open chat, so the number goes down.
    await until('the countdown to tick', async () => (await seconds()) < first)

    await burning.waitFor({ state: 'detached', timeout: 20_000 })
    await until('the stored record to be deleted', async () => (await storedCopies(wang, id)) === 0)
    // Only the burnt message goes; the rest of the conversation stays.
    await bubble('你好').waitFor()
  })
})

describe('hostile HTML in a message', () => {
  const HOSTILE = [
    '{微笑} 文档 https://example.com/docs',
    '<img src=x onerror="window.__pwned=1">',
    '<script>window.__pwned=2</script>',
    '<a href="javascript:window.__pwned=3">点我</a>',
    '<iframe src="https://example.invalid"></iframe>',
    '<div style="position:fixed;inset:0">盖住</div>',
  ].join(' ')

  async function activeParts(root: Locator) {
    return root.evaluate((el) => ({
      scripts: el.querySelectorAll('script').length,
      frames: el.querySelectorAll('iframe, frame, object, embed').length,
      handlers: Array.from(el.querySelectorAll('*')).flatMap((n) => n.getAttributeNames().filter((a: string) => a.toLowerCase().startsWith('on'))),
      scriptLinks: Array.from(el.querySelectorAll('[href], [src]'))
        .map((n) => n.getAttribute('href') ?? n.getAttribute('src') ?? '')
        .filter((v) => /^\s*javascript:/i.test(v)),
      styled: el.querySelectorAll('.msg-text [style], [style*="fixed"]').length,
    }))
  }

  const inert = { scripts: 0, frames: 0, handlers: [], scriptLinks: [], styled: 0 }
  const pwned = () => wang.page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)

  it('renders emoji and web links but nothing that runs, in the chat and in the conversation list', async () => {
    await send(HOSTILE)
    const message = bubble('盖住')
    await message.waitFor()
    const text = message.locator('.msg-text')
    await text.locator('img[src*="/emoji/1f642.png"]').waitFor()
    expect(await text.locator('a[href^="https://"]').evaluateAll((links) => links.map((a) => a.getAttribute('href')))).toContain('https://example.com/docs')
    expect(await activeParts(chat())).toEqual(inert)

    await text.getByText('点我').click()
    const preview = entry(wang, zhao.id).locator('.record-preview')
    await preview.locator('img[src*="/emoji/1f642.png"]').waitFor()
    expect(await preview.innerText()).toContain('盖住')
    expect(await activeParts(wang.page.locator('.record-list'))).toEqual(inert)
    // Give any handler that slipped through a chance to run.
    await wang.page.waitForTimeout(500)
    expect(await pwned()).toBeUndefined()
  })
})
