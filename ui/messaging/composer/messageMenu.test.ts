import 'fake-indexeddb/auto'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { MessageService } from '@/db'
import { freshDatabase } from '@/db/database.testing'
import { store } from '@/shell/store'
import { collectMessage, menuItems, recallMessage, RECALL_WINDOW_MS } from './messageMenu'

const ME = 1
const NOW = 1_700_000_000_000

describe('menu items', () => {
  const mine = { action: '0', sender: ME, receiver: 7, extra: ME, format: 0, fail: 0, timestamp: NOW - 1000 }
  it.each([
    ['my fresh text', mine, ['复制', '删除', '转发', '引用', '撤回', '收藏']],
    ['my text just past five minutes', { ...mine, timestamp: NOW - RECALL_WINDOW_MS }, ['复制', '删除', '转发', '引用', '收藏']],
    ['my failed text', { ...mine, fail: 1 }, ['复制', '删除', '转发', '收藏']],
    ['a text of the peer', { ...mine, sender: 7, receiver: ME }, ['复制', '删除', '转发', '引用', '收藏']],
    ['my group text', { ...mine, action: '3', sender: 50, receiver: ME }, ['复制', '删除', '转发', '引用', '撤回', '收藏']],
    ['a group text of another member', { ...mine, action: '3', sender: 50, extra: 7 }, ['复制', '删除', '转发', '引用', '收藏']],
    ['my picture', { ...mine, format: 1 }, ['删除', '转发', '引用', '撤回', '收藏']],
    ['voice', { ...mine, format: 2 }, ['删除', '转发', '引用', '撤回']],
    ['user card', { ...mine, format: 14 }, ['删除', '转发', '引用', '撤回']],
    ['sticker', { ...mine, format: 15 }, ['删除', '转发', '引用', '撤回']],
    ['format 18', { ...mine, format: 18 }, ['删除', '转发', '引用', '撤回']],
    ['call record (action 900)', { ...mine, action: '900', sender: 7 }, ['复制', '删除', '转发']],
    ['system notice', { ...mine, action: '2' }, []],
  ])('%s', (_, record, items) => {
    expect(menuItems(record, ME, NOW, () => true)).toEqual(items)
  })

  it('offers "收藏" only once favorites have landed', () => {
    expect(menuItems(mine, ME, NOW, () => false)).toEqual(['复制', '删除', '转发', '引用', '撤回'])
    expect(menuItems(mine, ME, NOW)).toContain('收藏')
  })
})

interface Call {
  path: string
  method: string
  query: Record<string, string>
  body: unknown
}

function service(answer: Record<string, unknown>): Call[] {
  const calls: Call[] = []
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const target = new URL(url)
      calls.push({
        path: target.pathname,
        method: String(init.method ?? 'GET').toUpperCase(),
        query: Object.fromEntries(target.searchParams),
        body: typeof init.body === 'string' ? JSON.parse(init.body) : null,
      })
      return new Response(JSON.stringify(answer), { status: 200 })
    }),
  )
  return calls
}

async function signIn() {
  const id = await freshDatabase()
  store.commit('user/SET_USER', { id, name: '张三', telephone: '' })
  store.commit('user/SET_ISLOGIN', true)
  return id
}

afterEach(() => {
  vi.unstubAllGlobals()
  store.commit('user/SET_ISLOGIN', false)
  document.body.innerHTML = ''
})

async function storedRecord(fields: Record<string, unknown>) {
  const [row] = await MessageService.insert([
    { name: 'n', unread: 0, extra: -1, timestamp: NOW, messageId: 321, content: 'hello', format: 0, ...fields },
  ])
  return row
}

describe('recall', () => {
  it.each([
    ['one-to-one', '0', { action: '0', type: 'chat', sender: 1, receiver: 7 }, '101'],
    ['group', '3', { action: '3', type: 'group', sender: 50, receiver: 1 }, '310'],
  ] as const)('%s asks the service, then keeps the old content as backMsg', async (_, action, fields, recalled) => {
    await signIn()
    const calls = service({ code: 200, data: null })
    const record = await storedRecord(fields)
    expect(await recallMessage(record, String(fields.sender), action)).toBe(true)
    expect(calls).toEqual([{ path: '/message/revoke/321', method: 'DELETE', query: { action }, body: null }])
    const [after] = await MessageService.getTable({ messageId: 321 })
    expect(after).toMatchObject({ action: recalled, content: '撤回了一条消息', backMsg: 'hello', backFormat: 0 })
  })

  it('changes nothing locally when the service refuses', async () => {
    await signIn()
    service({ code: 500, message: '超过时间' })
    const record = await storedRecord({ action: '0', type: 'chat', sender: 1, receiver: 7 })
    expect(await recallMessage(record, '7', '0')).toBe(false)
    expect((await MessageService.getTable({ messageId: 321 }))[0]).toMatchObject({ action: '0', content: 'hello' })
  })
})

describe('collect', () => {
  it.each([
    [200, true],
    [500, false],
  ])('answer %s', async (code, collected) => {
    const calls = service({ code, data: null })
    expect(await collectMessage({ format: 1, content: '{"url":"a.png"}' }, '李四')).toBe(collected)
    expect(calls[0]).toMatchObject({
      path: '/note/copy',
      method: 'POST',
      body: { format: 1, content: '{"url":"a.png"}', extra: JSON.stringify({ subtitle: '李四' }) },
    })
    await vi.waitFor(() => expect(document.body.textContent?.includes('收藏成功')).toBe(collected))
  })
})
