import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { entry, openChat, person, rest, storedCopies, until, type Person } from '../support/people'
import { startRelay, type Relay } from '../support/relay'
import { startServer, type RunningServer } from '../support/server'

// The offline list, whatever device query it carries.
const OFFLINE_LIST = /\/message\/lookup\/offline(\?|$)/

// Delivery under chaos: reloads at chosen moments, a network that drops and refuses
// connections, a service killed and restarted on its data, late and lost REST answers,
// two tabs of one device. Each round checks what the receiving side stores and shows:
// every message exactly once, in order.

let server: RunningServer
let relay: Relay
let zhang: Person // writes
let li: Person // reads, through the relay
let groupId: number
let serial = 0

const chat = (page: Page) => page.locator('.chat-messages')
const bubble = (page: Page, text: string) => chat(page).locator('.entry', { hasText: text })
const tag = (row: string) => `〔${row}-${String(++serial).padStart(4, '0')}〕`

async function send(text: string, to = li.id): Promise<number> {
  const id = await rest<number | string>(server.url, zhang.api, 'POST', '/message', { uid: to, content: text, format: 0, title: '{}' })
  return Number(id)
}

async function sendToGroup(text: string): Promise<number> {
  const id = await rest<number | string>(server.url, zhang.api, 'POST', '/message/group', { groupId, content: text, format: 0, title: '{}' })
  return Number(id)
}

/** Every message stored once in the receiver's database. */
async function storedOnce(p: Person, ids: number[], page = p.page): Promise<void> {
  await until(`${ids.length} messages stored`, async () => {
    for (const id of ids) if ((await storedCopies({ ...p, page }, id)) !== 1) return false
    return true
  })
  for (const id of ids) expect(await storedCopies({ ...p, page }, id)).toBe(1)
}

/** Every text shown once in the open chat, in the order sent. */
async function shownOnceInOrder(page: Page, texts: string[]): Promise<void> {
  const shown = async () => (await chat(page).locator('.entry').allInnerTexts()).filter((t) => texts.some((x) => t.includes(x)))
  await until(`${texts.length} messages shown`, async () => (await shown()).length >= texts.length).catch(async (e: Error) => {
    throw new Error(`${e.message}; shown: ${JSON.stringify(await shown())}; url ${page.url()}`)
  })
  const list = await shown()
  expect(list.map((t) => texts.find((x) => t.includes(x)))).toEqual(texts)
}

beforeAll(async () => {
  server = await startServer({ demo: true })
  relay = await startRelay(server.port)
  zhang = await person(server.url, '13800000001')
  li = await person(relay.url, '13800000002')
  const data = await rest<{ groupList: { id: number; name: string }[] }>(server.url, zhang.api, 'GET', '/account/data')
  groupId = Number(data.groupList.find((g) => g.name === 'Lumo 项目组')?.id)
  await send(tag('start'))
  await openChat(li, zhang.id)
}, 180_000)

afterAll(async () => {
  await zhang?.browser.close()
  await li?.browser.close()
  await relay?.close()
  await server?.stop()
})

describe('nothing is lost', () => {
  it('a reload right after messages arrived loses none (3 rounds of 5)', async () => {
    for (let round = 0; round < 3; round++) {
      const texts = Array.from({ length: 5 }, () => tag('reload'))
      const ids: number[] = []
      for (const text of texts) ids.push(await send(text))
      await li.page.reload()
      await storedOnce(li, ids)
      await shownOnceInOrder(li.page, texts)
    }
  }, 120_000)

  it('messages sent during a 4 s outage appear without a reload', async () => {
    const texts = Array.from({ length: 10 }, () => tag('outage'))
    relay.refuse(true)
    relay.dropAll()
    const ids: number[] = []
    for (const text of texts) {
      ids.push(await send(text))
      await new Promise((r) => setTimeout(r, 400))
    }
    relay.refuse(false)
    await storedOnce(li, ids)
    await shownOnceInOrder(li.page, texts)
  }, 60_000)

  it('messages sent around a service crash and restart appear without a reload', async () => {
    const before = Array.from({ length: 5 }, () => tag('restart'))
    const after = Array.from({ length: 5 }, () => tag('restart'))
    const ids: number[] = []
    for (const text of before) ids.push(await send(text))
    await server.kill()
    await server.restart()
    for (const text of after) ids.push(await send(text))
    await storedOnce(li, ids)
    await shownOnceInOrder(li.page, [...before, ...after])
  }, 60_000)

  it('a message sent right after a page read its offline list is not missed (5 rounds)', async () => {
    for (let round = 0; round < 5; round++) {
      const text = tag('gap')
      let id = 0
      await li.page.route(
        OFFLINE_LIST,
        async (route) => {
          const answer = await route.fetch()
          id = await send(text)
          await route.fulfill({ response: answer })
        },
        { times: 1 },
      )
      await li.page.reload()
      await until('the message sent', () => id)
      await storedOnce(li, [id])
      await shownOnceInOrder(li.page, [text])
    }
  }, 120_000)
})

describe('effects that overtake their record', () => {
  async function recalledEverywhere(text: string, id: number, peer: number, action: string) {
    await until('the recall stored', async () => {
      const kind = await li.page.evaluate(
        ({ db, messageId }) =>
          new Promise<string>((done) => {
            const open = indexedDB.open(db)
            open.onsuccess = () => {
              const get = open.result.transaction('Messages').objectStore('Messages').index('messageId').get(messageId)
              get.onsuccess = () => done(String(get.result?.action ?? ''))
            }
          }),
        { db: `zunoWeb_${li.id}`, messageId: id },
      )
      return kind === (action === '0' ? '101' : '310')
    })
    await entry(li, peer, action).locator('.record-preview', { hasText: '撤回了一条消息' }).waitFor()
    // The open chat applies announcements after the list's preview: wait for it, do not sample it.
    await until(`"${text}" gone from the open chat`, async () => (await bubble(li.page, text).count()) === 0)
  }

  it('a recall right behind its original turns it into a recall note: one-to-one and group, also after a reload', async () => {
    const cases: { text: string; id: number; peer: number; action: string }[] = []
    for (let round = 0; round < 8; round++) {
      const text = tag('recall')
      const id = await send(text)
      await rest(server.url, zhang.api, 'DELETE', `/message/revoke/${id}?action=0`)
      cases.push({ text, id, peer: zhang.id, action: '0' })
    }
    for (let round = 0; round < 5; round++) {
      const text = tag('group-recall')
      const id = await sendToGroup(text)
      await rest(server.url, zhang.api, 'DELETE', `/message/revoke/${id}?action=3`)
      cases.push({ text, id, peer: groupId, action: '3' })
    }
    for (const c of cases) await recalledEverywhere(c.text, c.id, c.peer, c.action)
    await li.page.reload()
    await chat(li.page).waitFor()
    for (const c of cases) await recalledEverywhere(c.text, c.id, c.peer, c.action)
  }, 120_000)
})

describe('sending with late or lost answers', () => {
  async function write(page: Page, text: string) {
    await page.locator('.me-editor-area').click()
    await page.keyboard.type(text)
    await page.locator('.composer-send').click()
  }

  beforeAll(async () => {
    await openChat(zhang, li.id)
  })

  it('a receipt that comes before the answer to the send still marks it "已读" (3 rounds)', async () => {
    for (let round = 0; round < 3; round++) {
      const text = tag('late-answer')
      await zhang.page.route(
        '**/message',
        async (route) => {
          const answer = await route.fetch()
        const id = Number(((await answer.json()) as { data: unknown }).data)
        // Held until the reader's receipt for it went out.
        await until('the receipt', () =>
          li.reads.some((r) => r.path === '/message/read' && JSON.stringify(r.body).includes(String(id))),
        )
          await route.fulfill({ response: answer })
        },
        { times: 1 },
      )
      await write(zhang.page, text)
      await bubble(zhang.page, text).locator('.read-mark', { hasText: '已读' }).waitFor()
    }
  }, 90_000)

  it('a resend after a lost answer delivers one copy', async () => {
    const text = tag('resend')
    let firstId = 0
    await zhang.page.route(
      '**/message',
      async (route) => {
        const answer = await route.fetch()
        firstId = Number(((await answer.json()) as { data: unknown }).data)
        await route.abort('connectionreset')
      },
      { times: 1 },
    )
    await write(zhang.page, text)
    await bubble(zhang.page, text).locator('[title="重新发送"]').click()
    await bubble(zhang.page, text).locator('.read-mark', { hasText: '已读' }).waitFor()
    // Pushes come in order: once a later message is shown, a second copy would be too.
    const marker = tag('after-resend')
    await storedOnce(li, [firstId, await send(marker)])
    await shownOnceInOrder(li.page, [text, marker])
    expect(await bubble(li.page, text).count()).toBe(1)
  }, 60_000)
})

describe('two tabs of one device', () => {
  it('one stores, both show; receipts go out once; a send from one shows in the other', async () => {
    const second = await li.browser.context.newPage()
    const reads: string[] = []
    for (const page of [li.page, second]) {
      page.on('request', (req) => {
        if (new URL(req.url()).pathname === '/message/read') reads.push(req.postData() ?? '')
      })
    }
    try {
      await second.goto(`${relay.url}/`)
      await second.locator(`.record-item[data-sender="${zhang.id}"][data-action="0"]`).click()
      await chat(second).waitFor()
      const texts = Array.from({ length: 5 }, () => tag('tabs'))
      const ids: number[] = []
      for (const text of texts) ids.push(await send(text))
      await storedOnce(li, ids)
      await shownOnceInOrder(li.page, texts)
      await shownOnceInOrder(second, texts)
      await until('receipts', () => ids.every((id) => reads.some((r) => r.includes(String(id)))))
      for (const id of ids) expect(reads.filter((r) => r.includes(String(id)))).toHaveLength(1)

      const own = tag('from-tab')
      await second.locator('.me-editor-area').click()
      await second.keyboard.type(own)
      await second.locator('.composer-send').click()
      await shownOnceInOrder(li.page, [own])
      await shownOnceInOrder(zhang.page, [own])
    } finally {
      await second.close()
    }
  }, 90_000)
})
