import 'fake-indexeddb/auto'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { MessageService, ReplyService, UserService, GroupService, type Row } from '@/db'
import { freshDatabase } from '@/db/database.testing'
import { isReply } from '@/messaging/conversations'
import { bus } from '@/shell/bus'
import { store } from '@/shell/store'
import { deliver, localRecord, registerSentRecordEntry, resend, sendNew, storeLocal, type Conversation } from './outgoing'

const PEER = 7
const GROUP = 50
const NOW = 1_700_000_000_000

interface Call {
  path: string
  body: unknown
  query: Record<string, string>
}

/** The REST layer: records each call and answers with the next queued reply (or a network failure). */
function service(...answers: (Record<string, unknown> | 'offline')[]): Call[] {
  const calls: Call[] = []
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const target = new URL(url)
      calls.push({
        path: target.pathname,
        query: Object.fromEntries(target.searchParams),
        body: typeof init.body === 'string' ? JSON.parse(init.body) : null,
      })
      const answer = answers.shift() ?? { code: 200, data: null }
      if (answer === 'offline') throw new TypeError('Failed to fetch')
      return new Response(JSON.stringify(answer), { status: 200 })
    }),
  )
  return calls
}

async function signIn() {
  const id = await freshDatabase()
  store.commit('user/SET_USER', { id, name: '张三', telephone: '' })
  store.commit('user/SET_ISLOGIN', true)
  store.commit('user/SET_ROUTEPATH', {})
  await UserService.insert([{ id: PEER, name: '李四', disturb: 0 }])
  await GroupService.insert([{ id: GROUP, uid: PEER, name: '项目组', disturb: 0, state: 0 }])
  return { id, name: '张三' }
}

// As the conversation feature does at start.
registerSentRecordEntry(isReply)

afterEach(() => {
  vi.unstubAllGlobals()
  store.commit('user/SET_ISLOGIN', false)
})

const chat = (entry: Row | null = null, age = 0): Conversation => ({ chatid: String(PEER), chataction: '0', entry, age, burnEnabled: true })
const group = (entry: Row | null = null): Conversation => ({ chatid: String(GROUP), chataction: '3', entry, age: 0, burnEnabled: true })
const stored = async (localId: number) => (await MessageService.getTable({ id: localId }))[0]

describe('the local record', () => {
  const me = { id: 1, name: '张三' }
  it.each([
    ['one-to-one', chat(), { sender: 1, receiver: String(PEER), extra: 1, loading: 1, fail: 0, title: '{}' }],
    ['group', group(), { sender: String(GROUP), receiver: 1, extra: 1, title: JSON.stringify({ name: '张三' }) }],
    ['removed conversation', chat({ remove: 1 }), { loading: 0, fail: 1 }],
    ['burning conversation', chat(null, 30), { age: 30 }],
  ])('%s', (_, conversation, expected) => {
    const record = localRecord({ content: 'hi', format: 0 }, conversation, me, {}, NOW)
    expect(record).toMatchObject({ id: NOW, timestamp: NOW, createTime: NOW, appendixId: -1, unread: 1, content: 'hi', ...expected })
  })

  it('keeps age off when burning is disabled', () => {
    const record = localRecord({ content: 'hi', format: 0 }, { ...chat(null, 30), burnEnabled: false }, me, {}, NOW)
    expect(record.age).toBeUndefined()
  })

  it('turns emoji images back into their tokens', () => {
    const html = 'a<img src="x.png" data-custom="[微笑]">b'
    expect(localRecord({ content: html, format: 0 }, chat(), me, {}, NOW).content).toBe('a[微笑]b')
  })

  it('cites by messageId and carries mentions in groups', () => {
    const record = localRecord(
      { content: 'x', format: 0 },
      group(),
      me,
      { cited: { id: 3, messageId: 99 }, mentionedIds: [7, 8], robotId: 4 },
      NOW,
    )
    expect(JSON.parse(String(record.title))).toEqual({ name: '张三', robotAt: [4], at: [7, 8], qt: 99 })
  })
})

describe('sending', () => {
  it('shows the record at once as loading, then confirms it with the server id and time', async () => {
    const me = await signIn()
    const calls = service({ code: 200, data: 5001, timestamp: NOW + 5 })
    const announced: unknown[] = []
    const listen = (update: unknown) => announced.push(update)
    bus.on('updateMessageList', listen)
    const send = await storeLocal(localRecord({ content: 'hello', format: 0 }, chat(), me, {}, NOW), chat())
    expect(await stored(send.localId)).toMatchObject({ loading: 1, fail: 0, content: 'hello' })
    expect(announced).toEqual([{ id: send.localId, chatid: String(PEER) }])
    const result = await deliver(send, chat(), me)
    bus.off('updateMessageList', listen)
    expect(result).toEqual({ ok: true, serverId: 5001, timestamp: NOW + 5 })
    const { uuid } = (await stored(send.localId))!
    expect(uuid).toMatch(/^u[0-9A-Za-z]{31}$/)
    expect(calls).toEqual([{ path: '/message', query: {}, body: { uid: PEER, content: 'hello', format: 0, title: '{}', uuid } }])
    expect(await stored(send.localId)).toMatchObject({ messageId: 5001, loading: 0, fail: 0, timestamp: NOW + 5 })
    const [entry] = await ReplyService.getTable({ sender: PEER })
    expect(entry).toMatchObject({ action: '0', receiver: me.id })
  })

  it('posts group messages with groupId and the title object', async () => {
    const me = await signIn()
    const calls = service({ code: 200, data: 6001, timestamp: NOW })
    await sendNew({ content: 'hi all', format: 0 }, group(), me, {}, NOW)
    expect(calls[0]).toMatchObject({
      path: '/message/group',
      body: { groupId: GROUP, content: 'hi all', title: JSON.stringify({ name: '张三' }) },
    })
  })

  it.each([
    ['group refusal', group(), { code: 500, message: '群已解散' }, { loading: 0, fail: 1 }],
    ['group transport failure', group(), 'offline' as const, { loading: 0, fail: 1 }],
    ['one-to-one transport failure', chat(), 'offline' as const, { loading: 0, fail: 1 }],
    ['one-to-one refusal', chat(), { code: 500, message: 'no' }, { loading: 0, fail: 1 }],
  ])('%s', async (_, conversation, answer, expected) => {
    const me = await signIn()
    service(answer)
    const { localId, result } = await sendNew({ content: 'x', format: 0 }, conversation, me, {}, NOW)
    expect(result.ok).toBe(false)
    expect(await stored(localId)).toMatchObject({ ...expected, messageId: NOW })
  })

  it('stores a failed record and sends nothing into a removed conversation', async () => {
    const me = await signIn()
    const calls = service()
    const { localId } = await sendNew({ content: 'x', format: 0 }, chat({ remove: 1 }), me, {}, NOW)
    expect(calls).toEqual([])
    expect(await stored(localId)).toMatchObject({ loading: 0, fail: 1 })
  })
})

describe('resending', () => {
  it('sends the failed record again under its own id and client id, and moves it to the end', async () => {
    const me = await signIn()
    const calls = service('offline', { code: 200, data: 7001, timestamp: NOW + 9 })
    const { localId } = await sendNew({ content: 'again', format: 0 }, chat(), me, {}, NOW)
    const announced: unknown[] = []
    const listen = (update: unknown) => announced.push(update)
    bus.on('updateMessageList', listen)
    const result = await resend((await stored(localId))!, chat(), me)
    bus.off('updateMessageList', listen)
    expect(result.ok).toBe(true)
    expect(await stored(localId)).toMatchObject({ messageId: 7001, fail: 0, loading: 0 })
    expect(announced).toContainEqual({ id: localId, chatid: String(PEER), reset: 1 })
    // The repeat is recognised by the service as the same send.
    const [first, again] = calls.filter((call) => call.path === '/message').map((call) => (call.body as { uuid: string }).uuid)
    expect(again).toBe(first)
    expect(first).toBe((await stored(localId))!.uuid)
  })

  it.each([
    ['removed', chat({ remove: 1 })],
    ['muted group', group({ state: 1 })],
  ])('is refused in a %s conversation', async (_, conversation) => {
    const me = await signIn()
    const calls = service()
    const failed = { id: 1, content: 'x', format: 0, title: '{}', fail: 1 }
    expect(await resend(failed, conversation, me)).toEqual({ ok: false })
    expect(calls).toEqual([])
  })
})
