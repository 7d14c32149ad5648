import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { entry, openChat, person, rest, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'

// Cites of every format, one-to-one and in a group, as both ends see them live, after a
// reload and when the cite arrives while the receiver is offline.

let server: RunningServer
let zhang: Person // wrote the cited messages (from another device of his)
let li: Person // cites them
let groupId: number

// A 20 by 10 PNG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAABQAAAAKCAIAAAA7N+mxAAAAFUlEQVR4nGM4YKlNNmIY1TyqmRACAFDa5CFysxBKAAAAAElFTkSuQmCC', 'base64')
const chat = (p: Person) => p.page.locator('.chat-messages')
const bubble = (p: Person, text: string) => chat(p).locator('.entry', { hasText: text }).last()
const editor = (p: Person) => p.page.locator('.me-editor-area')

interface Cited {
  label: string
  format: number
  content: string
  /** Text the cite line shows. */
  shows: string
}

const cases: Cited[] = [
  { label: '文字', format: 0, content: '看这个{微笑}', shows: '看这个' },
  { label: '图片', format: 1, content: JSON.stringify({ bucket: 'zuno-chat-space', image: 'a.png', thumb: 'a.png', ow: 20, oh: 20, tw: 20, th: 20 }), shows: '[图片]' },
  { label: '文件', format: 4, content: JSON.stringify({ bucket: 'zuno-chat-space', file: 'b.jpg', name: '计划.pdf', size: 3 }), shows: '[文件]' },
  { label: '名片', format: 14, content: JSON.stringify({ id: 3, name: '王五' }), shows: '[名片]' },
  { label: '表情', format: 15, content: JSON.stringify({ id: 1, itemId: 1, name: '开心', type: 0 }), shows: '[开心]' },
]

async function cite(p: Person, target: ReturnType<typeof bubble>, reply: string) {
  await target.locator('.content').click({ button: 'right' })
  await p.page.locator('.message-menu-item', { hasText: '引用' }).click()
  await p.page.locator('.cite-box').waitFor()
  await editor(p).click()
  await p.page.keyboard.type(reply)
  await p.page.locator('.composer-send').click()
}

/** Both ends show each reply with the cite line of what it cites. */
async function citesShown(p: Person, prefix: string) {
  for (const c of cases) {
    await bubble(p, `${prefix}${c.label}`).locator('.cite', { hasText: c.shows }).waitFor()
  }
}

/** A fresh start of the page, on the conversation list (a chat open at the reload is another issue's case). */
async function reopen(p: Person, sender: number, action: string) {
  await p.page.goto(new URL('/', p.page.url()).href)
  await entry(p, sender, action).waitFor()
  await openChat(p, sender, action)
}

beforeAll(async () => {
  server = await startServer({ demo: true })
  zhang = await person(server.url, '13800000001')
  li = await person(server.url, '13800000002')
  const data = await rest<{ groupList: { id: number; name: string }[] }>(server.url, zhang.api, 'GET', '/account/data')
  groupId = Number(data.groupList.find((g) => g.name === 'Lumo 项目组')?.id)
}, 120_000)

afterAll(async () => {
  await zhang?.browser.close()
  await li?.browser.close()
  await server?.stop()
})

describe.each([
  ['one-to-one', '0'],
  ['in a group', '3'],
])('cites %s', (_, action) => {
  const group = action === '3'
  const prefix = group ? '群回' : '回'
  const peerOf = (p: Person) => (group ? groupId : p === zhang ? li.id : zhang.id)

  it('of every format show at both ends, live and after a reload', async () => {
    for (const c of cases) {
      const body = { content: c.content, format: c.format, title: '{}' }
      if (group) await rest(server.url, zhang.api, 'POST', '/message/group', { groupId, ...body })
      else await rest(server.url, zhang.api, 'POST', '/message', { uid: li.id, ...body })
    }
    await entry(li, peerOf(li), action).waitFor()
    await openChat(li, peerOf(li), action)
    await entry(zhang, peerOf(zhang), action).waitFor()
    await openChat(zhang, peerOf(zhang), action)
    // Every cited message is shown before they are picked by position (the sticker came last).
    await chat(li).locator('.entry').last().locator('.format-15').waitFor()
    const entries = chat(li).locator('.entry')
    const count = await entries.count()
    for (const [i, c] of cases.entries()) {
      await cite(li, entries.nth(count - cases.length + i), `${prefix}${c.label}`)
    }
    await citesShown(li, prefix)
    await citesShown(zhang, prefix)

    await reopen(li, peerOf(li), action)
    await reopen(zhang, peerOf(zhang), action)
    await citesShown(li, prefix)
    await citesShown(zhang, prefix)
  })

  it('arriving while the receiver is offline shows its cite once the receiver is back', async () => {
    await zhang.page.close()
    const latest = chat(li).locator('.entry', { hasText: `${prefix}文字` }).last()
    await cite(li, latest, `${prefix}离线`)
    await bubble(li, `${prefix}离线`).locator('.cite', { hasText: `${prefix}文字` }).waitFor()
    zhang.page = await zhang.browser.context.newPage()
    await zhang.page.goto(server.url)
    await entry(zhang, peerOf(zhang), action).waitFor()
    await openChat(zhang, peerOf(zhang), action)
    await bubble(zhang, `${prefix}离线`).locator('.cite', { hasText: `${prefix}文字` }).waitFor()
    expect(await bubble(zhang, `${prefix}离线`).locator('.cite').count()).toBe(1)
  })
})

describe('a cite of my own picture while it still uploads', () => {
  it('reaches the receiver with its quote once the picture is sent', async () => {
    await openChat(zhang, li.id)
    await openChat(li, zhang.id)
    let release!: () => void
    const held = new Promise<void>((done) => (release = done))
    await zhang.page.route('**/upload', async (route) => {
      await held
      await route.continue()
    })
    const before = await chat(zhang).locator('.format-1').count()
    await zhang.page.locator('.composer-file').setInputFiles({ name: 'dot.png', mimeType: 'image/png', buffer: PNG })
    const uploading = chat(zhang).locator('.entry').filter({ has: zhang.page.locator('.format-1') }).nth(before)
    await uploading.waitFor()
    try {
      await cite(zhang, uploading, '这张图怎么样')
      await bubble(zhang, '这张图怎么样').locator('.cite', { hasText: '[图片]' }).waitFor()
    } finally {
      release()
    }
    await bubble(li, '这张图怎么样').locator('.cite', { hasText: '[图片]' }).waitFor()
  })
})
