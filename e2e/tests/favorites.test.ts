import { mkdir } from 'node:fs/promises'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { entry, openChat, person, rest, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'
import type { Session } from '../support/session'

// Keeping a text, a picture and a file from the message menu, then the favorites page against the real service.

const SHOTS = process.env.LUMO_E2E_SHOTS ?? join(dirname(fileURLToPath(import.meta.url)), '..', 'test-results', 'favorites')
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64')

let server: RunningServer
let zhang: Person // keeps
let li: Person // sends, and receives the forwarded favorite

async function uploadChatFile(session: Session, key: string, bytes: Buffer): Promise<void> {
  const sign = await rest<{ host: string; parameters: Record<string, string> }>(
    server.url,
    session,
    'GET',
    `/file/upload/sign?bucket=zuno-chat-space&name=${key}`,
  )
  const form = new FormData()
  for (const [k, v] of Object.entries(sign.parameters)) form.append(k, v)
  form.append('file', new Blob([new Uint8Array(bytes)]), 'blob')
  const answer = (await (await fetch(sign.host, { method: 'POST', body: form })).json()) as { code: number }
  expect(answer.code).toBe(200)
}

const chatEntry = (p: Person, format: number, text?: string) =>
  p.page.locator('.chat-messages .entry', { hasText: text }).filter({ has: p.page.locator(`.format-${format}`) })
const favorites = (p: Person) => p.page.locator('.favorite-entry')
const category = (p: Person, label: string) => p.page.locator('.favorite-category', { hasText: label })

async function keep(p: Person, bubble: ReturnType<typeof chatEntry>): Promise<void> {
  await bubble.locator('.content').click({ button: 'right' })
  await p.page.locator('.message-menu-item', { hasText: '收藏' }).click()
  await p.page.locator('.el-message', { hasText: '收藏成功' }).last().waitFor()
}

beforeAll(async () => {
  server = await startServer({ demo: true })
  zhang = await person(server.url, '13800000001')
  li = await person(server.url, '13800000002')
}, 120_000)

afterAll(async () => {
  await zhang?.browser.close()
  await li?.browser.close()
  await server?.stop()
})

describe('favorites', () => {
  it('keeps a text, a picture and a file; each shows under its category; one is forwarded and one cancelled', async () => {
    const text = `记得带伞 ${Date.now()}`
    await uploadChatFile(li.api, 'fa1b2c3d.png', PNG)
    await uploadChatFile(li.api, 'fa9e8d7c.pdf', Buffer.from('%PDF-1.4 plan'))
    const send = (format: number, content: string) =>
      rest(server.url, li.api, 'POST', '/message', { uid: zhang.id, content, format, title: '{}' })
    await send(0, text)
    await send(1, JSON.stringify({ bucket: 'zuno-chat-space', image: 'fa1b2c3d.png', thumb: 'fa1b2c3d.png', ow: 1, oh: 1, tw: 1, th: 1 }))
    await send(4, JSON.stringify({ bucket: 'zuno-chat-space', file: 'fa9e8d7c.pdf', name: '计划.pdf', size: 13 }))

    await entry(zhang, li.id).waitFor()
    await openChat(zhang, li.id)
    await keep(zhang, chatEntry(zhang, 0, text))
    await keep(zhang, chatEntry(zhang, 1))
    await keep(zhang, chatEntry(zhang, 4, '计划.pdf'))

    const listed: string[] = []
    zhang.page.on('request', (req) => {
      if (new URL(req.url()).pathname === '/note/list') listed.push(req.method())
    })
    await zhang.page.locator('.menu-item[title="收藏"]').click()
    await zhang.page.waitForURL((url) => url.pathname === '/my/favorite')
    await zhang.page.locator('.favorite-title', { hasText: '收藏夹' }).waitFor()
    await until('three favorites', async () => (await favorites(zhang).count()) === 3)
    expect(await favorites(zhang).first().innerText()).toContain('来自李四')

    for (const [label, format, shows] of [
      ['文字', '0', text],
      ['图片', '1', null],
      ['文档', '4', '计划.pdf'],
    ] as const) {
      await category(zhang, label).click()
      await until(
        `only ${label}`,
        async () => (await favorites(zhang).count()) === 1 && (await favorites(zhang).getAttribute('data-format')) === format,
      )
      const only = favorites(zhang).first()
      if (shows) expect(await only.innerText()).toContain(shows)
    }
    // The kept picture is the keeper's own copy, and it loads.
    await category(zhang, '图片').click()
    await until('the picture loads', () =>
      favorites(zhang)
        .first()
        .locator('img')
        .evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth === 1),
    )
    expect(await favorites(zhang).first().locator('img').getAttribute('src')).not.toContain('fa1b2c3d.png')
    await category(zhang, '视频').click()
    await until('no videos', async () => (await favorites(zhang).count()) === 0)
    await category(zhang, '全部收藏').click()
    await until('all three again', async () => (await favorites(zhang).count()) === 3)
    // Switching categories filters the list fetched on opening the page.
    expect(listed).toEqual(['GET'])
    await mkdir(SHOTS, { recursive: true })
    await zhang.page.screenshot({ path: join(SHOTS, 'favorites.png') })

    // "转发" the text to 李四, who receives it.
    const forwards: { code: number }[] = []
    zhang.page.on('response', async (res) => {
      if (new URL(res.url()).pathname === '/message/forward') forwards.push((await res.json()) as { code: number })
    })
    await favorites(zhang).filter({ hasText: text }).click({ button: 'right' })
    await zhang.page.locator('.favorite-menu-item', { hasText: '转发' }).click()
    const picker = zhang.page.locator('.el-dialog', { has: zhang.page.locator('.picker-item') })
    await picker.locator(`.picker-item[data-type="chat"][data-id="${li.id}"]`).click()
    await picker.getByRole('button', { name: '确定' }).click()
    await until('the forward answer', () => forwards.length === 1)
    expect(forwards[0].code).toBe(200)
    // 李四 sees her own text and, beside it, the copy 张三 forwarded from his favorites.
    await openChat(li, zhang.id)
    await until('the forwarded copy', async () => (await li.page.locator('.chat-messages .entry', { hasText: text }).count()) === 2)

    // "取消收藏" the file: gone here and from its category, and on the service.
    await favorites(zhang).filter({ hasText: '计划.pdf' }).click({ button: 'right' })
    await zhang.page.locator('.favorite-menu-item.danger', { hasText: '取消收藏' }).click()
    await zhang.page.locator('.el-message', { hasText: '已取消收藏' }).waitFor()
    await until('two left', async () => (await favorites(zhang).count()) === 2)
    await category(zhang, '文档').click()
    await until('no documents', async () => (await favorites(zhang).count()) === 0)
    const kept = await rest<{ format: string }[]>(server.url, zhang.api, 'GET', '/note/list')
    expect(kept.map((n) => n.format).sort()).toEqual(['0', '1'])
  })
})
