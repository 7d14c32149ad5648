import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { Locator } from 'playwright-core'
import { entry, openChat, person, rest, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'
import { HTML_PAYLOADS, NAME_PAYLOADS, URL_PAYLOADS } from '../support/xssCorpus'

// Hostile texts sent for real by one person, shown to another in every place the
// UI shows outside text. A page-level hook counts every call that gets through;
// each message carries a marker so the checks also see that it was shown.

const ADMIN = 'e2e-xss'

let server: RunningServer
let wang: Person // receiver, in the browser
let zhao: Person // sender, from a second device
let groupId: number
const popups: string[] = []

interface Sent {
  marker: string
  /** Where the receiver first shows it: the conversation list entry or the open chat. */
  seenIn: 'preview' | 'chat'
}

const sentTo = { chat: [] as Sent[], group: [] as Sent[], system: [] as Sent[] }
const markers = (list: Sent[], prefix: string) => list.map((s) => s.marker).filter((m) => m.startsWith(prefix))

const restAs = <T = unknown>(p: Person, method: string, path: string, body?: unknown) => rest<T>(server.url, p.api, method, path, body)

async function adminPush(message: Record<string, unknown>): Promise<void> {
  const res = await fetch(`${server.url}/admin/push`, {
    method: 'POST',
    headers: { 'x-admin-token': ADMIN, 'content-type': 'application/json' },
    body: JSON.stringify({ uid: wang.id, timestamp: Date.now(), ...message }),
  })
  const answer = (await res.json()) as { code: number; message?: string }
  if (answer.code !== 200) throw new Error(`admin push: ${answer.message ?? answer.code}`)
}

const executions = () => wang.page.evaluate(() => (window as unknown as { __xssCount: number }).__xssCount)
let dialogs = 0
// A payload that ran before the hook existed shows up as an error naming it.
const strayErrors: string[] = []

async function shown(where: Locator, marker: string): Promise<void> {
  await until(`"${marker}" shown`, async () => (await where.innerText()).includes(marker))
}

/** Every marker shown in an open chat, walking back to older pages as needed. */
async function allShown(chat: Locator, wanted: string[]): Promise<void> {
  await until(`${wanted.length} messages shown`, async () => {
    const text = await chat.innerText()
    if (wanted.every((m) => text.includes(m))) return true
    await chat.evaluate((el) => {
      if (el.scrollTop === 0) el.dispatchEvent(new Event('scroll'))
      else el.scrollTo(0, 0)
    })
    return false
  })
}

/** What is left in a part of the page that could run: must all be empty. */
function activeParts(root: Locator) {
  return root.evaluate((el) => {
    const all = Array.from(el.querySelectorAll('*'))
    const risky = /^\s*(?:javascript|vbscript|data:(?!image\/))/i
    return {
      scripts: el.querySelectorAll('script, iframe, frame, object, embed, base, meta, link, style, form').length,
      handlers: all.flatMap((n) => n.getAttributeNames().filter((a) => a.toLowerCase().startsWith('on')).map((a) => `${n.tagName}.${a}`)),
      addresses: all.flatMap((n) =>
        ['href', 'src', 'xlink:href', 'action', 'formaction', 'poster', 'background', 'data']
          .map((a) => n.getAttribute(a) ?? '')
          .filter((v) => risky.test(v)),
      ),
      inlineStyles: el.querySelectorAll('.msg-text [style], .record-preview [style], .search-line [style], .his-content [style], .system-body [style]').length,
    }
  })
}
const INERT = { scripts: 0, handlers: [], addresses: [], inlineStyles: 0 }

/** Clicks every link in `root` that is not a plain web address (those would open a real tab). */
async function clickNonWebLinks(root: Locator): Promise<number> {
  const links = root.locator('a, .link-card')
  const count = await links.count()
  let clicked = 0
  for (let i = 0; i < count; i++) {
    const link = links.nth(i)
    const href = (await link.getAttribute('href')) ?? ''
    if (/^https?:/i.test(href) || !(await link.isVisible())) continue
    await link.click({ timeout: 5_000 })
    clicked++
  }
  return clicked
}

beforeAll(async () => {
  server = await startServer({ demo: true, adminToken: ADMIN })
  zhao = await person(server.url, '13800000004')
  // A name with markup, as the receiver's contact list gets it at sign-in.
  await restAs(zhao, 'PATCH', `/user/name?name=${encodeURIComponent(`${NAME_PAYLOADS[0]}赵六`)}`)
  wang = await person(server.url, '13800000003')
  const hook = () => {
    const w = window as unknown as { __xssCount: number; __xss: () => void }
    w.__xssCount = 0
    w.__xss = () => {
      w.__xssCount++
    }
  }
  // Everything is shown again under the hook, the contact list included.
  await wang.page.context().addInitScript(hook)
  await wang.page.reload()
  await wang.page.locator('.record-list').waitFor()
  wang.page.on('pageerror', (e) => {
    if (e.message.includes('__xss')) strayErrors.push(e.message)
  })
  wang.page.on('dialog', (d) => {
    dialogs++
    void d.dismiss()
  })
  wang.browser.context.on('page', (p) => popups.push(p.url()))

  const account = await restAs<{ groupList: { id?: number; groupId?: number; name: string }[] }>(zhao, 'GET', '/account/data')
  const group = account.groupList.find((g) => g.name === 'Lumo 项目组')
  groupId = Number(group?.id ?? group?.groupId)
  expect(groupId).toBeGreaterThan(0)

  await restAs(zhao, 'POST', '/message', { uid: wang.id, content: '开始', format: 0 })
  await entry(wang, zhao.id).waitFor()
  await openChat(wang, zhao.id)
  await wang.page.locator('.chat-messages .entry', { hasText: '开始' }).waitFor()
}, 120_000)

afterAll(async () => {
  await wang?.browser.close()
  await zhao?.browser.close()
  await server?.stop()
})

describe('hostile outside text', () => {
  it('arrives in private chat texts, links, articles, cards and file names, shown as text in the chat and the list', async () => {
    const preview = entry(wang, zhao.id).locator('.record-preview')
    const chat = wang.page.locator('.chat-messages')
    const send = async (sent: Sent[], content: string, format: number, name?: string) => {
      await restAs(zhao, 'POST', '/message', { uid: wang.id, content, format, title: JSON.stringify(name ? { name } : {}) })
      sentTo.chat.push(...sent)
      for (const { marker, seenIn } of sent) await shown(seenIn === 'preview' ? preview : chat, marker)
    }
    // Two texts to a message (the service limits sends per minute), both markers first so that
    // one text cannot hide the other's; each message is, for a moment, the entry's preview.
    for (let i = 0; i < HTML_PAYLOADS.length; i += 2) {
      const pair = HTML_PAYLOADS.slice(i, i + 2).map((payload, k) => ({ marker: `XSSt${i + k}q`, payload }))
      await send(
        pair.map(({ marker }) => ({ marker, seenIn: 'preview' })),
        `${pair.map(({ marker }) => marker).join(' ')}\n${pair.map(({ payload }) => payload).join('\n\n')}`,
        0,
        NAME_PAYLOADS[(i / 2) % NAME_PAYLOADS.length],
      )
    }
    for (const [i, url] of URL_PAYLOADS.entries()) {
      const title = `XSSl${i}q ${HTML_PAYLOADS[i * 7]}`
      await send([{ marker: `XSSl${i}q`, seenIn: 'preview' }], JSON.stringify({ title, url, description: HTML_PAYLOADS[i * 11] }), 6)
    }
    for (const [i, link] of URL_PAYLOADS.slice(0, 4).entries()) {
      await send([{ marker: `XSSa${i}q`, seenIn: 'preview' }], JSON.stringify({ banner: { title: `XSSa${i}q ${NAME_PAYLOADS[i]}`, link } }), 7)
    }
    for (const [i, name] of NAME_PAYLOADS.entries()) {
      await send([{ marker: `XSSc${i}q`, seenIn: 'chat' }], JSON.stringify({ id: `${zhao.id}" onerror="__xss()`, name: `XSSc${i}q ${name}` }), i % 2 ? 18 : 14)
      const file = { name: `XSSf${i}q ${name}.pdf`, file: `x/${encodeURIComponent(name)}`, size: 1024 }
      await send([{ marker: `XSSf${i}q`, seenIn: 'preview' }], JSON.stringify(file), 4)
    }

    expect(await executions()).toBe(0)
    expect(await entry(wang, zhao.id).locator('.record-name').innerText()).toBe(`${NAME_PAYLOADS[0]}赵六`)
    const text = await chat.innerText()
    expect(sentTo.chat.map((s) => s.marker).filter((m) => !text.includes(m))).toEqual([])
    expect(await chat.locator('.link-card').count()).toBe(URL_PAYLOADS.length + 4)
    expect(await activeParts(chat)).toEqual(INERT)
    expect(await activeParts(wang.page.locator('.record-list'))).toEqual(INERT)
    expect(await clickNonWebLinks(chat)).toBeGreaterThan(URL_PAYLOADS.length)
    expect(await executions()).toBe(0)
  }, 240_000)

  it('arrives in group messages with hostile sender names, robot Markdown and system cards', async () => {
    const groupPreview = entry(wang, groupId, '3').locator('.record-preview')
    for (const [i, name] of NAME_PAYLOADS.entries()) {
      const marker = `XSSg${i}q`
      await restAs(zhao, 'POST', '/message/group', { groupId, content: `${marker} ${HTML_PAYLOADS[i * 13]}`, format: 0, title: JSON.stringify({ name }) })
      sentTo.group.push({ marker, seenIn: 'preview' })
      await shown(groupPreview, marker)
    }
    for (const [i, payload] of HTML_PAYLOADS.filter((_, k) => k % 6 === 0).entries()) {
      const marker = `XSSr${i}q`
      await adminPush({ action: '4', sender: String(groupId), extra: '1', format: '0', title: '{}', content: `${marker}<br/>${payload}` })
      sentTo.group.push({ marker, seenIn: 'preview' })
      await shown(groupPreview, marker)
    }
    await openChat(wang, groupId, '3')
    const chat = wang.page.locator('.chat-messages')
    await allShown(chat, sentTo.group.map((s) => s.marker))
    expect(await activeParts(chat)).toEqual(INERT)
    await clickNonWebLinks(chat)

    const systemEntry = wang.page.locator('.record-item[data-action="2"]')
    for (const [i, payload] of HTML_PAYLOADS.filter((_, k) => k % 8 === 3).entries()) {
      const marker = `XSSs${i}q`
      await adminPush({ action: '2', sender: '0', format: '0', title: '{}', content: `<div>${marker}</div>${payload}` })
      sentTo.system.push({ marker, seenIn: 'preview' })
      await shown(systemEntry.locator('.record-preview'), marker)
    }
    await systemEntry.click()
    await allShown(chat, sentTo.system.map((s) => s.marker))
    expect(await activeParts(chat)).toEqual(INERT)
    await clickNonWebLinks(chat)
    expect(await activeParts(wang.page.locator('.record-list'))).toEqual(INERT)
    expect(await executions()).toBe(0)
  }, 120_000)

  it('shows every hit in the search results as text', async () => {
    const { page } = wang
    const results = page.locator('.search-results')
    for (const [prefix, count] of [['XSSt', Math.ceil(HTML_PAYLOADS.length / 2)], ['XSSl', URL_PAYLOADS.length], ['XSSf', NAME_PAYLOADS.length]] as const) {
      await page.getByPlaceholder('搜索').fill(prefix)
      const conversation = results.locator(`.search-item[data-sender="${zhao.id}"]`)
      await conversation.waitFor()
      await conversation.click()
      await results.getByText('相关聊天记录').waitFor()
      await until(`${count} hits for ${prefix}`, async () => (await results.locator('.search-item').count()) === count)
      const text = await results.innerText()
      expect(markers(sentTo.chat, prefix).filter((m) => !text.includes(m))).toEqual([])
      expect(await activeParts(results)).toEqual(INERT)
      await clickNonWebLinks(results.locator('.search-line'))
    }
    await page.getByPlaceholder('搜索').fill('')
    expect(await executions()).toBe(0)
  }, 120_000)

  it('shows every record of the server history panel as text', async () => {
    const { page } = wang
    for (const [peer, action, list] of [[zhao.id, '0', sentTo.chat], [groupId, '3', sentTo.group.filter((s) => s.marker.startsWith('XSSg'))]] as const) {
      await openChat(wang, peer, action)
      await page.locator('[title="漫游记录"]').click()
      const panel = page.locator('.chat-his')
      await panel.locator('.his-item').first().waitFor()
      await until('the whole history', async () => {
        await panel.locator('.his-list').evaluate((el) => el.scrollTo(0, el.scrollHeight))
        return (await panel.locator('.his-footer').innerText()).includes('到底了~~')
      }, 60_000)
      const text = await panel.innerText()
      expect(list.map((s) => s.marker).filter((m) => !text.includes(m))).toEqual([])
      expect(await activeParts(panel)).toEqual(INERT)
      await clickNonWebLinks(panel.locator('.his-content'))
      await page.keyboard.press('Escape')
      await panel.waitFor({ state: 'hidden' })
    }
    expect(await executions()).toBe(0)
    expect(dialogs).toBe(0)
    expect(strayErrors).toEqual([])
    // No link tried to open a page of its own (web addresses are not clicked).
    expect(popups).toEqual([])
  }, 120_000)
})
