import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { JSHandle } from 'playwright-core'
import { entry, openChat, person, rest, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'

// Pictures and files sent from the chat page of one browser, seen in the
// other, and fetched back from the service's object store.

let server: RunningServer
let wang: Person // receiver
let zhao: Person // sender, in the browser

const CHAT_FILES = '/file/zuno-chat-space/'
// A 20 by 10 PNG.
const PNG_20x10 = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAABQAAAAKCAIAAAA7N+mxAAAAFUlEQVR4nGM4YKlNNmIY1TyqmRACAFDa5CFysxBKAAAAAElFTkSuQmCC',
  'base64',
)
const chat = (p: Person) => p.page.locator('.chat-messages')

/** The newest stored record of a format in a person's local database. */
function newest(p: Person, format: number): Promise<{ content: string; loading: number; fail: number } | undefined> {
  return p.page.evaluate(
    ({ db, format }) =>
      new Promise((done, fail) => {
        const open = indexedDB.open(db)
        open.onerror = () => fail(open.error)
        open.onsuccess = () => {
          const all = open.result.transaction('Messages').objectStore('Messages').getAll()
          all.onsuccess = () => {
            const rows = (all.result as { format: number; id: number }[]).filter((r) => r.format === format)
            done(rows.sort((a, b) => a.id - b.id).at(-1) as never)
          }
          all.onerror = () => fail(all.error)
        }
      }),
    { db: `zunoWeb_${p.id}`, format },
  )
}

/** A DataTransfer in the sender's page holding PNGs drawn there, one per size. */
function pngTransfer(sizes: [number, number][]): Promise<JSHandle<DataTransfer>> {
  return zhao.page.evaluateHandle(async (sizes) => {
    const transfer = new DataTransfer()
    for (const [i, [width, height]] of sizes.entries()) {
      const canvas = document.createElement('canvas')
      canvas.width = width
      canvas.height = height
      const context = canvas.getContext('2d')!
      context.fillStyle = '#c0392b'
      context.fillRect(0, 0, width, height)
      context.fillStyle = '#2980b9'
      context.fillRect(0, 0, width / 2, height / 2)
      const blob = await new Promise<Blob>((done) => canvas.toBlob((b) => done(b!), 'image/png'))
      transfer.items.add(new File([blob], `drop${i}.png`, { type: 'image/png' }))
    }
    return transfer
  }, sizes)
}

async function drop(transfer: JSHandle<DataTransfer>) {
  await zhao.page.locator('.chat-messages').dispatchEvent('dragenter', { dataTransfer: transfer })
  const zone = zhao.page.locator('.drop-zone', { hasText: '将文件放在此处' })
  await zone.waitFor()
  await zone.dispatchEvent('dragover', { dataTransfer: transfer })
  await zone.dispatchEvent('drop', { dataTransfer: transfer })
  await zone.waitFor({ state: 'detached' })
}

/** Width and height from a PNG's header. */
function pngSize(bytes: Buffer): [number, number] {
  expect(bytes.subarray(1, 4).toString('latin1')).toBe('PNG')
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)]
}

async function object(key: string, name?: string) {
  const res = await fetch(`${server.url}${CHAT_FILES}${key}${name ? `?name=${encodeURIComponent(name)}` : ''}`)
  expect(res.status).toBe(200)
  return { bytes: Buffer.from(await res.arrayBuffer()), disposition: res.headers.get('content-disposition') ?? '' }
}

beforeAll(async () => {
  server = await startServer({ demo: true })
  wang = await person(server.url, '13800000003')
  zhao = await person(server.url, '13800000004')
  await rest(server.url, wang.api, 'POST', '/message', { uid: zhao.id, content: '发张图', format: 0 })
  await entry(zhao, wang.id).waitFor()
  await openChat(zhao, wang.id)
  await entry(wang, zhao.id).waitFor()
  await openChat(wang, zhao.id)
}, 120_000)

afterAll(async () => {
  await wang?.browser.close()
  await zhao?.browser.close()
  await server?.stop()
})

describe('a dropped picture', () => {
  it('is refused with two files, and sent alone after "立即发送"; the peer sees it and the service serves it', async () => {
    await drop(await pngTransfer([[20, 20], [20, 20]]))
    await zhao.page.locator('.el-message', { hasText: '暂时支持拖拽一张图片' }).waitFor()

    await drop(await pngTransfer([[900, 300]]))
    const panel = zhao.page.locator('.confirm-send')
    await panel.locator('.el-dialog__title', { hasText: '确认发送' }).waitFor()
    expect(await panel.locator('.confirm-name').innerText()).toBe('drop0.png')
    await panel.getByRole('button', { name: '立即发送' }).click()

    const sent = await until('the picture to be confirmed', async () => {
      const record = await newest(zhao, 1)
      return record && record.loading === 0 && record.fail === 0 ? record : undefined
    })
    const content = JSON.parse(sent.content) as Record<string, unknown>
    expect(content).toMatchObject({ bucket: 'zuno-chat-space', ow: 900, oh: 300, tw: 480, th: 160 })
    expect(String(content.thumb)).toMatch(/^[0-9A-Za-z]{32}\.png$/)

    // The peer's view loads the thumbnail from the service.
    const shown = wang.page.locator(`.chat-messages img[src$="${CHAT_FILES}${String(content.thumb)}"]`)
    await shown.waitFor()
    await until('the thumbnail to load', () => shown.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth === 480))

    expect(pngSize((await object(String(content.thumb))).bytes)).toEqual([480, 160])
    const full = (await object(String(content.image))).bytes
    expect(full.length).toBeLessThanOrEqual(300 * 1024)
    expect(pngSize(full)[0] / pngSize(full)[1]).toBeCloseTo(3, 1)
  })
})

describe('my own picture', () => {
  it('shows from its local copy while it uploads, never "加载失败", and the peer gets it once sent', async () => {
    // The uploads wait until the sender's picture has been looked at.
    let release!: () => void
    const held = new Promise<void>((done) => (release = done))
    await zhao.page.route('**/upload', async (route) => {
      await held
      await route.continue()
    })
    const before = await chat(zhao).locator('.format-1').count()
    await zhao.page.locator('.composer-file').setInputFiles({ name: 'dot.png', mimeType: 'image/png', buffer: PNG_20x10 })
    const mine = chat(zhao).locator('.format-1').nth(before)
    try {
      await until('the local copy to show', () => mine.locator('img').evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0))
      expect(await mine.locator('img').getAttribute('src')).toMatch(/^data:image\/png/)
      expect(await newest(zhao, 1)).toMatchObject({ loading: 1 })
    } finally {
      release()
    }
    const sent = await until('the picture to be confirmed', async () => {
      const record = await newest(zhao, 1)
      return record && record.loading === 0 && record.fail === 0 ? record : undefined
    })
    const thumb = String((JSON.parse(sent.content) as Record<string, unknown>).thumb)
    const theirs = wang.page.locator(`.chat-messages img[src$="${CHAT_FILES}${thumb}"]`)
    await until('the peer to load it', () => theirs.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth === 20))
    expect(await mine.locator('img').evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth === 20)).toBe(true)
    expect(await chat(zhao).locator('.placeholder', { hasText: '加载失败' }).count()).toBe(0)
  })
})

/** A short portrait WebM recorded from a canvas in the sender's page. */
function webmTransfer(width: number, height: number): Promise<JSHandle<DataTransfer>> {
  return zhao.page.evaluateHandle(
    async ([width, height]) => {
      const canvas = document.createElement('canvas')
      canvas.width = width
      canvas.height = height
      const context = canvas.getContext('2d')!
      const recorder = new MediaRecorder(canvas.captureStream(25), { mimeType: 'video/webm' })
      const chunks: Blob[] = []
      recorder.ondataavailable = (e) => chunks.push(e.data)
      const stopped = new Promise((done) => (recorder.onstop = done))
      let frame = 0
      const paint = setInterval(() => {
        context.fillStyle = frame++ % 2 ? '#16a085' : '#8e44ad'
        context.fillRect(0, 0, width, height)
      }, 40)
      recorder.start(100)
      await new Promise((done) => setTimeout(done, 1200))
      recorder.stop()
      await stopped
      clearInterval(paint)
      const transfer = new DataTransfer()
      transfer.items.add(new File(chunks, 'clip.webm', { type: 'video/webm' }))
      return transfer
    },
    [width, height],
  )
}

describe('a dropped video', () => {
  it('gets a cover from its first frame, and cover and video reach the service', async () => {
    const transfer = await webmTransfer(320, 640)
    const size = await transfer.evaluate((t) => t.files[0].size)
    await drop(transfer)
    const panel = zhao.page.locator('.confirm-send')
    await panel.locator('.confirm-name', { hasText: 'clip.webm' }).waitFor()
    await panel.getByRole('button', { name: '立即发送' }).click()

    const sent = await until('the video to be confirmed', async () => {
      const record = await newest(zhao, 3)
      return record && record.loading === 0 && record.fail === 0 ? record : undefined
    })
    const content = JSON.parse(sent.content) as Record<string, unknown>
    expect(content).toMatchObject({ mode: 1, width: 320, height: 640, size })
    expect(String(content.video)).toMatch(/\.mp4$/)
    expect(pngSize((await object(String(content.image))).bytes)).toEqual([240, 480])
    expect((await object(String(content.video))).bytes.length).toBe(size)
    await wang.page.locator(`.chat-messages img[src$="${CHAT_FILES}${String(content.image)}"]`).waitFor()
  })
})

describe('a chosen PDF', () => {
  it('is sent as a file message with its name and downloads under that name', async () => {
    const bytes = Buffer.from('%PDF-1.4\n% lumo attachments\n%%EOF\n')
    await zhao.page.locator('.composer-file').setInputFiles({ name: '季度报告.pdf', mimeType: 'application/pdf', buffer: bytes })

    const card = wang.page.locator('.chat-messages .file', { hasText: '季度报告.pdf' })
    await card.waitFor()
    const received = await until('the stored file message', () => newest(wang, 4))
    const content = JSON.parse(received.content) as Record<string, unknown>
    expect(content).toMatchObject({ name: '季度报告.pdf', size: bytes.length })
    expect(String(content.file)).toMatch(/\.jpg$/)

    const download = await object(String(content.file), '季度报告.pdf')
    expect(download.bytes.equals(bytes)).toBe(true)
    expect(download.disposition).toContain(`filename*=UTF-8''${encodeURIComponent('季度报告.pdf')}`)
  })
})
