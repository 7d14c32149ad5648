import 'fake-indexeddb/auto'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ChatappendixService, GroupService, MessageService, ReplyService, UserService, type Row } from '@/db'
import { freshDatabase } from '@/db/database.testing'
import { bus } from '@/shell/bus'
import { siteinfo } from '@/shell/siteinfo'
import { store } from '@/shell/store'
import type { PickedItem } from '../picker'
import { buildForward, copyFor, forwardRecord, matchAnswer, sendCards, type ForwardCopy } from '.'

const NOW = 1_700_000_000_000
const SERVER_TIME = 1_700_000_100_000
const LI = 11
const WANG = 12
const GROUP = 50

interface Call {
  path: string
  body: Record<string, unknown> | null
  progress: string | null
}

type Answer = (body: Record<string, unknown>) => Record<string, unknown> | 'offline'

/** The service answers each forward with one item per receiver (or as `answers` say); every call is recorded. */
function service(...answers: Answer[]): Call[] {
  const calls: Call[] = []
  let mid = 2_000_000_000
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const body = typeof init.body === 'string' ? (JSON.parse(init.body) as Record<string, unknown>) : null
      calls.push({ path: new URL(url).pathname, body, progress: document.querySelector('.el-loading-mask')?.textContent?.trim() ?? null })
      const answer = answers.shift()?.(body ?? {}) ?? echo(body ?? {})
      if (answer === 'offline') throw new TypeError('Failed to fetch')
      return new Response(JSON.stringify(answer), { status: 200 })
    }),
  )
  function echo(body: Record<string, unknown>) {
    const receiver = (body.receiver ?? []) as { action: string; id: number }[]
    return { code: 200, data: receiver.map((r) => ({ id: r.id, action: r.action, mid: ++mid, timestamp: SERVER_TIME })) }
  }
  return calls
}

const me = { id: 1, name: '张三' }
const byMessageId = (rows: Row[]) => rows.sort((a, b) => Number(a.messageId) - Number(b.messageId))
const friend = (id: number, fields: Row = {}): PickedItem => ({ id, name: `友${id}`, remove: 0, ...fields, type: 'chat' })
const group = (id: number, fields: Row = {}): PickedItem => ({ id, name: `群${id}`, remove: 0, ...fields, type: 'group' })
const text: Row = {
  id: 9,
  messageId: 777,
  action: '0',
  sender: 99,
  receiver: 1,
  extra: 99,
  format: 0,
  content: '你好',
  title: '{"qt":5}',
  age: 30,
  readCount: 2,
}

async function signIn() {
  const id = await freshDatabase()
  store.commit('user/SET_USER', { id, name: me.name, telephone: '' })
  store.commit('user/SET_ISLOGIN', true)
  store.commit('user/SET_ROUTEPATH', {})
  await UserService.insert([
    { id: LI, name: '李四', disturb: 0 },
    { id: WANG, name: '王五', disturb: 0 },
  ])
  await GroupService.insert([{ id: GROUP, uid: LI, name: '项目组', disturb: 0, state: 0 }])
  me.id = id
  return id
}

const announced: unknown[] = []
const listen = (payload: unknown) => announced.push(payload)
beforeEach(() => {
  announced.length = 0
  bus.on('updateMessageList', listen)
})
afterEach(() => {
  bus.off('updateMessageList', listen)
  vi.unstubAllGlobals()
  store.commit('user/SET_ISLOGIN', false)
  document.body.innerHTML = ''
})

describe('copies of the forwarded record', () => {
  it.each([
    ['friend', friend(LI), { action: '0', peer: LI, raw: { action: '0', sender: 1, receiver: LI, extra: 1 } }],
    [
      'group',
      group(GROUP),
      { action: '3', peer: GROUP, raw: { action: '3', sender: GROUP, receiver: 1, extra: 1, title: JSON.stringify({ name: '张三' }) } },
    ],
  ])('to a %s', (_, target, expected) => {
    const copy = copyFor(text, target, { id: 1, name: '张三' }, NOW)
    expect(copy).toMatchObject(expected)
    expect(copy.raw).toMatchObject({ id: NOW, timestamp: NOW, createTime: NOW, age: 0, fail: 0, unread: 1, content: '你好', format: 0 })
    expect(copy.raw).not.toHaveProperty('messageId')
    expect(copy.raw.title !== undefined).toBe(target.type === 'group')
  })

  it.each([
    [
      'picture',
      { format: 1, content: JSON.stringify({ image: 'big.png', thumb: 'small.png' }) },
      `${siteinfo.baseUrl}${siteinfo.chatImage}small.png`,
    ],
    [
      'video',
      { format: 3, content: JSON.stringify({ image: 'cover.jpg', video: 'v.mp4' }) },
      `${siteinfo.baseUrl}${siteinfo.chatImage}cover.jpg`,
    ],
    [
      'picture already at an address',
      { format: 1, content: JSON.stringify({ thumb: 'https://cdn.example/t.png' }) },
      'https://cdn.example/t.png',
    ],
    ['text', { format: 0, content: 'hi' }, null],
    ['file', { format: 4, content: JSON.stringify({ file: 'a.zip', name: 'a.zip' }) }, null],
  ])('a %s copy gets its appendix address', async (_, fields, url) => {
    await signIn()
    const { copies } = await buildForward({ ...text, ...fields }, [friend(LI)], me, NOW)
    expect(copies.map((c) => c.appendixUrl)).toEqual([url])
  })

  it('leaves removed targets out of the receivers and the copies; sends a link as {title, url}', async () => {
    await signIn()
    const link = {
      ...text,
      format: 6,
      content: JSON.stringify({ title: '文章', image: 'i.png', content: '摘要', link: 'https://a.example/1' }),
    }
    const { body, copies } = await buildForward(link, [friend(LI), friend(WANG, { remove: 1 }), friend(13)], me, NOW)
    expect(body).toEqual({
      content: JSON.stringify({ title: '文章', url: 'https://a.example/1' }),
      extra: '99',
      format: 6,
      receiver: [
        { action: '0', id: LI, age: 0 },
        { action: '0', id: 13, age: 0 },
      ],
    })
    expect(copies.map((c) => [c.peer, c.record.content])).toEqual([
      [LI, body.content],
      [13, body.content],
    ])
  })
})

describe('matching the answer', () => {
  const copy = (action: '0' | '3', peer: number) =>
    ({ action, peer, raw: action === '3' ? { sender: peer, receiver: 1 } : { sender: 1, receiver: peer } }) as unknown as ForwardCopy
  const item = (action: '0' | '3', id: number | string, mid: number) => ({ action, id: id as number, mid, timestamp: SERVER_TIME })

  it.each([
    [
      'in order',
      [copy('0', 11), copy('0', 12)],
      [item('0', 11, 1), item('0', 12, 2)],
      [
        [11, 1],
        [12, 2],
      ],
    ],
    [
      'out of order, ids as text',
      [copy('0', 11), copy('0', 12)],
      [item('0', '12', 2), item('0', '11', 1)],
      [
        [11, 1],
        [12, 2],
      ],
    ],
    ['a target the answer leaves out', [copy('0', 11), copy('0', 12)], [item('0', 12, 2)], [[12, 2]]],
    ['same id, other action', [copy('3', 11)], [item('0', 11, 1)], []],
    [
      'groups by sender',
      [copy('3', 50), copy('3', 51)],
      [item('3', 51, 8), item('3', 50, 7)],
      [
        [50, 7],
        [51, 8],
      ],
    ],
  ])('%s', (_, copies, answer, expected) => {
    expect(matchAnswer(copies, answer).map(({ copy: c, result }) => [c.peer, result.mid])).toEqual(expected)
  })
})

describe('forwarding', () => {
  it('two friends and one group: the group request first, then three confirmed records with their entries', async () => {
    await signIn()
    const calls = service()
    const stored = await forwardRecord(text, [friend(LI), group(GROUP), friend(WANG), friend(13, { remove: 1 })], me)
    expect(stored).toBe(3)
    expect(calls.map((c) => [c.path, c.body?.receiver, c.progress])).toEqual([
      ['/message/forward', [{ action: '3', id: GROUP, age: 0 }], '消息处理中'],
      [
        '/message/forward',
        [
          { action: '0', id: LI, age: 0 },
          { action: '0', id: WANG, age: 0 },
        ],
        '消息处理中',
      ],
    ])
    expect(calls[0].body).toMatchObject({ content: '你好', extra: '99', format: 0 })

    const rows = byMessageId(await MessageService.getTable({}))
    expect(rows.map((r) => [r.messageId, r.type, r.action, r.sender, r.receiver, r.extra, r.loading, r.fail, r.timestamp, r.age])).toEqual([
      [2_000_000_001, 'group', '3', GROUP, me.id, me.id, 0, 0, SERVER_TIME, 0],
      [2_000_000_002, 'chat', '0', me.id, LI, me.id, 0, 0, SERVER_TIME, 0],
      [2_000_000_003, 'chat', '0', me.id, WANG, me.id, 0, 0, SERVER_TIME, 0],
    ])
    expect(JSON.parse(String(rows[0].title))).toEqual({ name: '张三' })
    const entries = (await ReplyService.getTable({})).sort((a, b) => Number(a.sender) - Number(b.sender))
    expect(entries.map((e) => [e.type, e.sender, e.messageId, e.updatetime])).toEqual([
      ['chat', LI, 2_000_000_002, SERVER_TIME],
      ['chat', WANG, 2_000_000_003, SERVER_TIME],
      ['group', GROUP, 2_000_000_001, SERVER_TIME],
    ])
    expect(announced).toEqual(rows.map((r) => ({ id: r.id, chatid: r.type === 'group' ? GROUP : r.receiver })))
    await vi.waitFor(() => expect(document.querySelector('.el-loading-mask')).toBeNull(), { timeout: 3000 })
  })

  it('stores the picture copy with its thumbnail address as appendix', async () => {
    await signIn()
    service()
    const picture = { ...text, format: 1, content: JSON.stringify({ image: 'big.png', thumb: 'small.png' }) }
    await forwardRecord(picture, [friend(LI)], me)
    const [row] = await MessageService.getTable({})
    const [appendix] = await ChatappendixService.getTable({})
    expect(row.appendixId).toBe(appendix.id)
    expect(appendix.content).toBe(`${siteinfo.baseUrl}${siteinfo.chatImage}small.png`)
  })

  it.each([
    ['refused', () => ({ code: 500, message: '群主已开启全员禁言', data: null }), '群主已开启全员禁言'],
    ['unreachable', () => 'offline' as const, '网络错误'],
  ])('a %s group request stores nothing for the groups and shows why; the friends still go', async (_, groupAnswer, shown) => {
    await signIn()
    const calls = service(groupAnswer)
    const stored = await forwardRecord(text, [group(GROUP), friend(LI)], me)
    expect(calls).toHaveLength(2)
    expect(stored).toBe(1)
    const rows = await MessageService.getTable({})
    expect(rows.map((r) => [r.type, r.receiver])).toEqual([['chat', LI]])
    expect(await ChatappendixService.getTable({})).toEqual([])
    await flushPromises()
    expect(document.querySelector('.el-message')?.textContent).toContain(shown)
  })

  it('only targets the answer names are stored', async () => {
    await signIn()
    service(() => ({ code: 200, data: [{ id: WANG, action: '0', mid: 5_000_000_001, timestamp: SERVER_TIME }] }))
    expect(await forwardRecord(text, [friend(LI), friend(WANG)], me)).toBe(1)
    expect((await MessageService.getTable({})).map((r) => [r.receiver, r.messageId])).toEqual([[WANG, 5_000_000_001]])
  })
})

describe('user cards', () => {
  const conversation = () => ({ chatid: String(LI), chataction: '0', entry: null, age: 0, burnEnabled: true })

  it('sends each chosen friend as a card of its own, one after another', async () => {
    await signIn()
    const calls = service(
      () => ({ code: 200, data: 3_000_000_001, timestamp: SERVER_TIME }),
      () => ({ code: 200, data: 3_000_000_002, timestamp: SERVER_TIME }),
    )
    await sendCards(
      [
        { id: WANG, name: '王五', alias: '老王' },
        { id: 13, name: 'Tom' },
      ],
      conversation(),
      me,
    )
    expect(calls.map((c) => [c.path, c.body?.uid, c.body?.format, c.body?.content])).toEqual([
      ['/message', LI, 14, JSON.stringify({ id: WANG, name: '王五' })],
      ['/message', LI, 14, JSON.stringify({ id: 13, name: 'Tom' })],
    ])
    const rows = byMessageId(await MessageService.getTable({}))
    expect(rows.map((r) => [r.messageId, r.format, r.loading])).toEqual([
      [3_000_000_001, 14, 0],
      [3_000_000_002, 14, 0],
    ])
  })

  it('without a choice it only asks for one', async () => {
    await signIn()
    const calls = service()
    await sendCards([], conversation(), me)
    await flushPromises()
    expect(calls).toEqual([])
    expect(document.querySelector('.el-message')?.textContent).toContain('请选择好友名片')
  })
})
