import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { entry, localRows, openChat, person as signedIn, rest as restAt, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'
import type { Session } from '../support/session'

// Local search with its jump, and the server history panel, against the real service.
// The peer writes through the REST API from a second device.

let server: RunningServer
const people: Person[] = []

const rest = <T = unknown>(session: Session, method: string, path: string, body?: unknown) => restAt<T>(server.url, session, method, path, body)
const send = (from: Person, to: number, content: string, format = 0) =>
  rest<string | number>(from.api, 'POST', '/message', { uid: to, content, format, title: '{}' })

let wang: Person // searches and reads
let zhao: Person // writes

const TERM = 'xq7zword'
const LATER = 30

beforeAll(async () => {
  server = await startServer({ demo: true })
  wang = await signedIn(server.url, '13800000003')
  zhao = await signedIn(server.url, '13800000004')
  people.push(wang, zhao)
  // The term only occurs inside the link's JSON (its URL); many texts follow it.
  await send(zhao, wang.id, JSON.stringify({ title: '周会纪要', url: `https://docs.example.com/${TERM}/notes`, description: '本周' }), 6)
  for (let i = 1; i <= LATER; i++) await send(zhao, wang.id, `后续消息 ${i}`)
  await entry(wang, zhao.id).locator('.record-preview', { hasText: `后续消息 ${LATER}` }).waitFor()
}, 180_000)

afterAll(async () => {
  for (const p of people) await p.browser.close()
  await server?.stop()
})

describe('local search and server history', () => {
  it('finds a term inside a link message\'s JSON and the jump lands on that message', async () => {
    const { page } = wang
    await page.getByPlaceholder('搜索').fill(TERM)
    const results = page.locator('.search-results')
    const conversation = results.locator('.search-item', { hasText: '赵六' })
    await conversation.waitFor()
    expect(await conversation.locator('.search-line').innerText()).toBe(`1条与“${TERM}”有关的聊天记录`)
    expect(await results.locator('.search-item').count()).toBe(1)

    await conversation.click()
    await results.getByText('相关聊天记录').waitFor()
    const match = results.locator('.search-item')
    expect(await match.locator('.search-line').innerText()).toContain('周会纪要')
    const localId = await match.getAttribute('data-record')
    await match.click()

    await page.waitForURL((url) => url.pathname === '/chat/group-chat' && url.searchParams.get('id') === String(zhao.id))
    await results.waitFor({ state: 'hidden' })
    const landed = page.locator(`.chat-messages [data-record="${localId}"]`)
    await landed.locator('.link-title', { hasText: '周会纪要' }).waitFor()
    // Placed on the record: it sits inside the visible part of the list.
    await until('the record in view', async () => {
      const [list, record] = await Promise.all([page.locator('.chat-messages').boundingBox(), landed.boundingBox()])
      return list && record && record.y >= list.y - 1 && record.y < list.y + list.height
    })
    // Loaded from 9 records before it: the newest page alone would not hold it.
    expect(await page.locator('.chat-messages [data-record]').count()).toBeGreaterThan(20)
  })

  it('the server history panel pages by 20 from the last item shown', async () => {
    const { page } = wang
    await page.getByPlaceholder('搜索').fill('')
    await openChat(wang, zhao.id)
    const lookups: Record<string, string>[] = []
    page.on('request', (req) => {
      const url = new URL(req.url())
      if (url.pathname === '/message/lookup/p2p') lookups.push(Object.fromEntries(url.searchParams))
    })
    await page.locator('[title="漫游记录"]').click()
    const panel = page.locator('.chat-his')
    await panel.locator('.his-item').nth(19).waitFor()
    expect(await panel.locator('.his-item').count()).toBe(20)
    expect(await panel.locator('.his-footer').innerText()).toContain('正在加载~~')
    expect(await panel.locator('.his-item').first().innerText()).toContain(`后续消息 ${LATER}`)
    const lastShown = await panel.locator('.his-item').nth(19).getAttribute('data-id')

    await panel.locator('.his-list').evaluate((el) => el.scrollTo(0, el.scrollHeight))
    await panel.locator('.his-footer', { hasText: '到底了~~' }).waitFor()
    const items = await panel.locator('.his-item').count()
    expect(items).toBeGreaterThan(LATER)
    expect(lookups.map((q) => [q.id, q.fromId])).toEqual([
      [String(zhao.id), ''],
      [String(zhao.id), lastShown],
    ])
    await panel.locator('.his-item .link-title', { hasText: '周会纪要' }).waitFor()
    expect(await panel.locator('.his-author').first().innerText()).toBe('赵六')
  })

  it('after a reload, the first search answers as before it, and finds a recalled message by "撤回" only', async () => {
    const { page } = wang
    const term = 'pz4kterm'
    await send(zhao, wang.id, `重载前的消息 ${term}`)
    const recalled = Number(await send(zhao, wang.id, `马上撤回 ${term}`))
    await until('the message stored', async () => (await localRows(wang, 'Messages')).some((r) => r.messageId === recalled))
    await rest(zhao.api, 'DELETE', `/message/revoke/${recalled}?action=0`)
    await until('the recall stored', async () =>
      (await localRows(wang, 'Messages')).some((r) => r.messageId === recalled && r.content === '撤回了一条消息'),
    )
    const results = page.locator('.search-results')
    /** The conversations and their lines listed for `query`, once its answer is shown. */
    const listed = async (query: string) => {
      await page.getByPlaceholder('搜索').fill(query)
      await results.locator('.search-line', { hasText: `“${query}”` }).first().waitFor()
      return results.locator('.search-item').evaluateAll((items) => items.map((item) => (item as HTMLElement).innerText))
    }
    const before = await listed(term)
    expect(before).toEqual([expect.stringContaining(`1条与“${term}”有关的聊天记录`)])

    await page.reload()
    await entry(wang, zhao.id).waitFor()
    expect(await listed(term)).toEqual(before)
    const conversation = results.locator('.search-item', { hasText: '赵六' })
    expect(await listed('撤回')).toEqual([expect.stringContaining('1条与“撤回”有关的聊天记录')])
    await conversation.click()
    await results.getByText('相关聊天记录').waitFor()
    expect(await results.locator('.search-item .search-line').allInnerTexts()).toEqual([expect.stringContaining('撤回了一条消息')])
    await page.getByPlaceholder('搜索').fill('')
  })
})
