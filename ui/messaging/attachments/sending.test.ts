import 'fake-indexeddb/auto'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ChatappendixService, MessageService, UserService, type Row } from '@/db'
import { freshDatabase } from '@/db/database.testing'
import type { Conversation } from '@/messaging/outgoing'
import { bus } from '@/shell/bus'
import { siteinfo } from '@/shell/siteinfo'
import { store } from '@/shell/store'
import { sendChosenFile } from './files'
import { sendImages } from './images'
import type { PictureTools, VideoTools } from './media'
import { retryUploads } from './mediaSend'
import { sendVideo } from './video'
import { sendVoice, VOICE_FAILED } from './voice/sendVoice'

const PEER = 7
const BUCKET = 'zuno-chat-space'

// The service over fetch: signs every upload, stores the posted forms, confirms sends.
interface Posted {
  key: string
  name: string
  type: string
  bytes: string
}
let log: string[]
let objects: Posted[]
let sends: Record<string, unknown>[]
let uploadFailures: number

function service() {
  log = []
  objects = []
  sends = []
  uploadFailures = 0
  let nextId = 9000
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const target = new URL(url)
      const answer = (body: unknown) => new Response(JSON.stringify(body), { status: 200 })
      if (target.pathname === '/file/upload/sign') {
        const key = target.searchParams.get('name') ?? ''
        log.push(`sign ${key}`)
        return answer({
          code: 200,
          data: { host: `${target.origin}/upload`, parameters: { bucket: target.searchParams.get('bucket'), key } },
        })
      }
      if (target.pathname === '/upload') {
        const form = init.body as FormData
        const key = String(form.get('key'))
        if (uploadFailures > 0) {
          uploadFailures--
          log.push(`lost ${key}`)
          throw new TypeError('Failed to fetch')
        }
        const file = form.get('file') as File
        expect(form.get('bucket')).toBe(BUCKET)
        expect([...form.keys()].at(-1)).toBe('file')
        objects.push({ key, name: file.name, type: file.type, bytes: await file.text() })
        log.push(`upload ${key}`)
        return answer({ code: 200 })
      }
      if (target.pathname === '/message') {
        const body = JSON.parse(String(init.body)) as Record<string, unknown>
        sends.push(body)
        log.push(`send ${String(JSON.parse(String(body.content)).image ?? JSON.parse(String(body.content)).file)}`)
        return answer({ code: 200, data: nextId++, timestamp: Date.now() })
      }
      throw new Error(`unexpected request ${target.pathname}`)
    }),
  )
}

const recordStored = (update: unknown) => {
  const { id } = update as { id?: number }
  if (id !== undefined) log.push(`shown ${id}`)
}

let me: { id: number; name: string }
const chat = (entry: Row | null = null): Conversation => ({ chatid: String(PEER), chataction: '0', entry, age: 0, burnEnabled: true })

beforeEach(async () => {
  const id = await freshDatabase()
  store.commit('user/SET_USER', { id, name: '张三', telephone: '' })
  store.commit('user/SET_ISLOGIN', true)
  await UserService.insert([{ id: PEER, name: '李四', disturb: 0 }])
  me = { id, name: '张三' }
  service()
  bus.on('updateMessageList', recordStored)
})

afterEach(() => {
  bus.off('updateMessageList', recordStored)
  vi.unstubAllGlobals()
  store.commit('user/SET_ISLOGIN', false)
  document.body.innerHTML = ''
})

const records = async () => (await MessageService.getTable({})).sort((a, b) => Number(a.id) - Number(b.id))
const contentOf = (record: Row) => JSON.parse(String(record.content)) as Record<string, unknown>
const messages = () => [...document.querySelectorAll('.el-message')].map((m) => m.textContent?.trim())

/** Canvas stand-ins: sizes by file name, redraws and compressions recorded and recognisable. */
function pictures(sizes: Record<string, [number, number]>) {
  const redrawn: { size: unknown; type: string }[] = []
  const compressed: string[] = []
  const tools: PictureTools = {
    async measure(dataUrl) {
      const name = Object.keys(sizes).find((n) => atob(dataUrl.split(',')[1]).startsWith(n))
      if (!name) throw new Error('unknown picture')
      const [width, height] = sizes[name]
      return { width, height }
    },
    async redraw(_, size, type) {
      redrawn.push({ size, type })
      return `data:${type};base64,${btoa('thumb')}`
    },
    async compress(file) {
      compressed.push(file.name)
      return new File(['small'], file.name, { type: file.type })
    },
  }
  return { tools, redrawn, compressed }
}

// A picture's bytes start with its name, so the fake canvas can tell them apart.
const picture = (name: string, type: string) => new File([`${name} pixels`], name, { type })

describe('pictures', () => {
  it('shows every picture first, then uploads thumbnail and image and sends each in order', async () => {
    const { tools, redrawn, compressed } = pictures({ 'wide.png': [3000, 1000], 'tall.jpg': [1000, 3000] })
    await sendImages([picture('wide.png', 'image/png'), picture('tall.jpg', 'image/jpeg')], chat(), me, tools)

    const [wide, tall] = await records()
    const a = contentOf(wide)
    const b = contentOf(tall)
    expect(a).toEqual({
      bucket: BUCKET,
      image: expect.stringMatching(/\.png$/),
      oh: 1000,
      ow: 3000,
      th: 160,
      tw: 480,
      thumb: expect.stringMatching(/\.png$/),
    })
    expect(b).toMatchObject({ oh: 3000, ow: 1000, th: 480, tw: 160, image: expect.stringMatching(/\.jpg$/) })
    expect(log).toEqual([
      `shown ${wide.id}`,
      `shown ${tall.id}`,
      `sign ${a.thumb}`,
      `upload ${a.thumb}`,
      `sign ${a.image}`,
      `upload ${a.image}`,
      `send ${a.image}`,
      `shown ${wide.id}`,
      `sign ${b.thumb}`,
      `upload ${b.thumb}`,
      `sign ${b.image}`,
      `upload ${b.image}`,
      `send ${b.image}`,
      `shown ${tall.id}`,
    ])
    expect(redrawn).toEqual([
      { size: { width: 480, height: 160 }, type: 'image/png' },
      { size: { width: 160, height: 480 }, type: 'image/jpeg' },
    ])
    expect(compressed).toEqual(['wide.png', 'tall.jpg'])
    expect(objects.map((o) => [o.name, o.bytes])).toEqual([
      ['file.png', 'thumb'],
      ['wide.png', 'small'],
      ['file.jpeg', 'thumb'],
      ['tall.jpg', 'small'],
    ])
    expect(sends[0]).toMatchObject({ uid: PEER, format: 1 })
    expect(await records()).toMatchObject([
      { format: 1, loading: 0, fail: 0, messageId: 9000 },
      { format: 1, loading: 0, fail: 0, messageId: 9001 },
    ])
    // The sender sees the thumbnail from the local appendix.
    const [appendix] = await ChatappendixService.getTable({ id: Number(wide.appendixId) })
    expect(appendix).toMatchObject({ uuid: a.thumb, content: `data:image/png;base64,${btoa('thumb')}` })
  })

  it('sends a GIF as it is: neither redrawn nor compressed', async () => {
    const { tools, redrawn, compressed } = pictures({ 'anim.gif': [600, 300] })
    await sendImages([picture('anim.gif', 'image/gif')], chat(), me, tools)
    const [record] = await records()
    expect(contentOf(record)).toMatchObject({
      tw: 480,
      th: 240,
      thumb: expect.stringMatching(/\.gif$/),
      image: expect.stringMatching(/\.gif$/),
    })
    expect(redrawn).toEqual([])
    expect(compressed).toEqual([])
    expect(objects.map((o) => [o.name, o.type, o.bytes])).toEqual([
      ['file.gif', 'image/gif', 'anim.gif pixels'],
      ['anim.gif', 'image/gif', 'anim.gif pixels'],
    ])
    const [appendix] = await ChatappendixService.getTable({ id: Number(record.appendixId) })
    expect(appendix.content).toBe(`data:image/gif;base64,${btoa('anim.gif pixels')}`)
  })

  it('refuses the whole choice when one picture is above the limit', async () => {
    const { tools } = pictures({ 'a.png': [10, 10], 'big.png': [10, 10] })
    const big = picture('big.png', 'image/png')
    Object.defineProperty(big, 'size', { value: siteinfo.img_size * 1024 * 1024 + 1 })
    await sendImages([picture('a.png', 'image/png'), big], chat(), me, tools)
    expect(await records()).toEqual([])
    expect(log).toEqual([])
    expect(messages()).toContain('请选择10MB以内的图片！')
  })

  it('leaves out a picture that cannot be decoded and sends the others', async () => {
    const { tools } = pictures({ 'good.png': [10, 10] })
    await sendImages([picture('broken.png', 'image/png'), picture('good.png', 'image/png')], chat(), me, tools)
    expect((await records()).map((r) => contentOf(r).ow)).toEqual([10])
    expect(sends).toHaveLength(1)
    expect(messages()).toContain('图片处理失败')
  })
})

describe('upload failure', () => {
  it('fails the record instead of sending it, and a retry uploads what is left before the resend', async () => {
    const { tools } = pictures({ 'a.png': [10, 10], 'b.png': [10, 10] })
    uploadFailures = 1
    await sendImages([picture('a.png', 'image/png'), picture('b.png', 'image/png')], chat(), me, tools)
    const [a, b] = await records()
    expect(a).toMatchObject({ loading: 0, fail: 1 })
    // The next picture is a message of its own and still goes out.
    expect(b).toMatchObject({ loading: 0, fail: 0, messageId: 9000 })
    expect(sends.map((s) => contentOf(s).image)).toEqual([contentOf(b).image])

    log = []
    expect(await retryUploads(Number(a.id), String(PEER))).toBe(true)
    const { thumb, image } = contentOf(a)
    expect(log).toEqual([`shown ${a.id}`, `sign ${thumb}`, `upload ${thumb}`, `sign ${image}`, `upload ${image}`])
    // Nothing is left to upload a second time.
    log = []
    expect(await retryUploads(Number(a.id), String(PEER))).toBe(true)
    expect(log).toEqual([])
  })

  it('a retry that fails again keeps the record failed', async () => {
    uploadFailures = 2
    await sendChosenFile(new File(['%PDF'], 'a.pdf', { type: 'application/pdf' }), chat(), me)
    const [record] = await records()
    expect(await retryUploads(Number(record.id), String(PEER))).toBe(false)
    expect((await records())[0]).toMatchObject({ loading: 0, fail: 1 })
    expect(sends).toEqual([])
  })

  it('uploads nothing into a conversation I was removed from', async () => {
    await sendChosenFile(new File(['%PDF'], 'a.pdf', { type: 'application/pdf' }), chat({ remove: 1 }), me)
    expect(await records()).toMatchObject([{ loading: 0, fail: 1 }])
    expect(log.filter((l) => !l.startsWith('shown'))).toEqual([])
  })
})

describe('files', () => {
  it('sends a PDF under a ".jpg" key with its own name and size', async () => {
    const pdf = new File(['%PDF-1.4 body'], '季度报告.pdf', { type: 'application/pdf' })
    await sendChosenFile(pdf, chat(), me)
    const [record] = await records()
    expect(record).toMatchObject({ format: 4, appendixId: -1, loading: 0, messageId: 9000 })
    const content = contentOf(record)
    expect(content).toEqual({ bucket: BUCKET, file: expect.stringMatching(/^[0-9A-Za-z]{32}\.jpg$/), name: '季度报告.pdf', size: 13 })
    expect(objects).toEqual([{ key: content.file, name: '季度报告.pdf', type: 'application/pdf', bytes: '%PDF-1.4 body' }])
    expect(sends).toEqual([{ uuid: expect.any(String), uid: PEER, content: JSON.stringify(content), format: 4, title: '{}' }])
  })

  it('refuses a file above the limit', async () => {
    const big = new File(['x'], 'big.zip', { type: 'application/zip' })
    Object.defineProperty(big, 'size', { value: 52_429_824 })
    await sendChosenFile(big, chat(), me)
    expect(await records()).toEqual([])
    expect(messages()).toContain('请选择50MB以内的文件！')
  })

  it('routes chosen pictures and videos to their own paths', async () => {
    const { tools } = pictures({ 'p.png': [10, 10] })
    const video: VideoTools = {
      cover: async () => ({ dataUrl: `data:image/png;base64,${btoa('cover')}`, width: 4, height: 2, duration: 1 }),
    }
    await sendChosenFile(picture('p.png', 'image/png'), chat(), me, { pictures: tools })
    await sendChosenFile(new File(['v'], 'v.mp4', { type: 'video/mp4' }), chat(), me, { video })
    expect((await records()).map((r) => r.format)).toEqual([1, 3])
  })
})

describe('videos', () => {
  const cover = (width: number, height: number, duration: number): VideoTools => ({
    cover: async () => ({ dataUrl: `data:image/png;base64,${btoa('cover')}`, width, height, duration }),
  })

  it.each([
    [1080, 1920, 1],
    [1920, 1080, 0],
  ])('%i×%i has mode %i; the cover is uploaded before the video', async (width, height, mode) => {
    const file = new File(['movie'], 'clip.mov', { type: 'video/quicktime' })
    await sendVideo(file, chat(), me, cover(width, height, 12.7))
    const [record] = await records()
    const content = contentOf(record)
    expect(content).toEqual({
      bucket: BUCKET,
      image: expect.stringMatching(/^[0-9A-Za-z]{32}\.png$/),
      mode,
      duration: 12,
      size: 5,
      video: expect.stringMatching(/^[0-9A-Za-z]{32}\.mp4$/),
      width,
      height,
    })
    expect(objects.map((o) => [o.key, o.name, o.bytes])).toEqual([
      [content.image, 'file.png', 'cover'],
      [content.video, 'clip.mov', 'movie'],
    ])
    expect(log).toEqual([
      `shown ${record.id}`,
      `sign ${content.image}`,
      `upload ${content.image}`,
      `sign ${content.video}`,
      `upload ${content.video}`,
      `send ${content.image}`,
      `shown ${record.id}`,
    ])
    expect(record).toMatchObject({ format: 3, messageId: 9000 })
    const [appendix] = await ChatappendixService.getTable({ id: Number(record.appendixId) })
    expect(appendix).toMatchObject({ uuid: content.image, content: `data:image/png;base64,${btoa('cover')}` })
  })

  it.each([
    [3.99, 3],
    [Infinity, 0],
    [Number.NaN, 0],
  ])('a duration of %f s is sent as %i', async (duration, whole) => {
    await sendVideo(new File(['movie'], 'clip.webm', { type: 'video/webm' }), chat(), me, cover(10, 10, duration))
    expect(contentOf((await records())[0]).duration).toBe(whole)
  })

  it.each([
    [52_428_800, 1],
    [52_429_824, 0],
  ])('a video of %i bytes makes %i record(s)', async (size, count) => {
    const file = new File(['movie'], 'clip.mp4', { type: 'video/mp4' })
    Object.defineProperty(file, 'size', { value: size })
    await sendVideo(file, chat(), me, cover(10, 10, 1))
    expect(await records()).toHaveLength(count)
    if (!count) expect(messages()).toContain('请选择50MB以内的视频！')
  })

  it('reports a video the page cannot play and stores nothing', async () => {
    await sendVideo(new File(['x'], 'x.mkv', { type: 'video/x-matroska' }), chat(), me, {
      cover: () => Promise.reject(new Error('no codec')),
    })
    expect(await records()).toEqual([])
    expect(messages()).toContain('视频处理失败')
    const masks = [...document.querySelectorAll<HTMLElement>('.el-loading-mask')]
    expect(masks.filter((mask) => mask.style.display !== 'none')).toEqual([])
  })
})

describe('voice', () => {
  const wav = () => new Blob(['RIFF voice'], { type: 'audio/wav' })

  it('stores, uploads and sends a WAV as format 2 with its length and size', async () => {
    const before = Date.now()
    await sendVoice({ blob: wav(), duration: 3 }, chat(), me)
    const [record] = await records()
    const content = contentOf(record)
    expect(content).toEqual({ bucket: BUCKET, file: expect.stringMatching(/^[0-9A-Za-z]{32}\.wav$/), length: 3, size: 10 })
    expect(record).toMatchObject({ format: 2, loading: 0, fail: 0, messageId: 9000 })
    expect(log).toEqual([
      `shown ${record.id}`,
      `sign ${content.file}`,
      `upload ${content.file}`,
      `send ${content.file}`,
      `shown ${record.id}`,
    ])
    const [object] = objects
    expect(object).toMatchObject({ key: content.file, type: 'audio/wav', bytes: 'RIFF voice' })
    const stamp = Number(/^voice-(\d+)\.wav$/.exec(object.name)?.[1])
    expect(stamp).toBeGreaterThanOrEqual(before)
    expect(sends).toEqual([{ uuid: expect.any(String), uid: PEER, content: JSON.stringify(content), format: 2, title: '{}' }])
  })

  it.each([
    ['audio/wav', '.wav'],
    ['audio/ogg;codecs=opus', '.ogg'],
    ['audio/webm;codecs=opus', '.webm'],
    ['', '.webm'],
  ])('a %s recording is stored under a key ending in %s', async (type, extension) => {
    await sendVoice({ blob: new Blob(['x'], { type }), duration: 1 }, chat(), me)
    expect(String(contentOf((await records())[0]).file).endsWith(extension)).toBe(true)
    expect(objects[0].name.endsWith(extension)).toBe(true)
  })

  it('ignores an empty recording', async () => {
    await sendVoice({ blob: new Blob([], { type: 'audio/wav' }), duration: 1 }, chat(), me)
    expect(await records()).toEqual([])
    expect(log).toEqual([])
  })

  it('says so when the upload fails, and the record fails instead of being sent', async () => {
    uploadFailures = 1
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await sendVoice({ blob: wav(), duration: 2 }, chat(), me)
    expect(await records()).toMatchObject([{ format: 2, loading: 0, fail: 1 }])
    expect(sends).toEqual([])
    expect(messages()).toContain(VOICE_FAILED)
    // The progress layer fades out once closed.
    await vi.waitFor(() => expect(document.querySelectorAll('.el-loading-mask')).toHaveLength(0))
  })
})
