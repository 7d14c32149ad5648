import 'fake-indexeddb/auto'
import { describe, expect, it } from 'vitest'
import { MessageService, OfficialMenuService, OfficialService, ReplyService } from '@/db'
import { installConversations } from '@/messaging/conversations'
import { installMessageModel } from '@/messaging/model'
import { store } from '@/shell/store'
import { signedInWith } from '@/social/contacts/contacts.testing'
import { follow, unfollow } from './follow'
import { menuTree } from './menuTree'
import { needsTimeLine, shownText } from './replyText'
import { runMenuEntry, sendText } from './talk'

installMessageModel()
installConversations()

const NEWS = {
  id: 5,
  account: 'lumo_news',
  name: 'Lumo 资讯',
  greet: '欢迎关注',
  webhook: 'http://x/hook',
  menuList: [{ id: 1, serverId: 5, parentId: 0, name: '最新动态', type: 1, code: 'news', content: '', sort: 1 }],
}

describe('menuTree', () => {
  it.each([
    ['flat entries stay in order', [{ id: 1 }, { id: 2 }], [{ id: 1 }, { id: 2 }]],
    ['a child goes under its parent', [{ id: 1 }, { id: 2, parentId: 1 }], [{ id: 1, level: 1, children: [{ id: 2, level: 2 }] }]],
    ['a child listed before its parent still nests', [{ id: 2, parentId: 1 }, { id: 1 }], [{ id: 1, children: [{ id: 2 }] }]],
    ['an unknown parent leaves the entry on top', [{ id: 2, parentId: 9 }], [{ id: 2 }]],
    [
      'grandchildren get deeper levels',
      [{ id: 1 }, { id: 2, parentId: 1 }, { id: 3, parentId: 2 }],
      [{ level: 1, children: [{ level: 2, children: [{ level: 3 }] }] }],
    ],
  ])('%s', (_, entries, tree) => {
    expect(menuTree(entries.map((e) => ({ name: String(e.id), ...e })))).toMatchObject(tree)
  })
})

describe('following', () => {
  it('follow keeps the account with its menu and greets; unfollow removes every trace', async () => {
    const { calls } = await signedInWith()
    await follow(NEWS, 1000)
    expect(await OfficialService.getTable()).toMatchObject([{ id: 5, name: 'Lumo 资讯', remove: 0, disturb: 0 }])
    expect((await OfficialService.getTable())[0]).not.toHaveProperty('menuList')
    expect(await OfficialMenuService.getTable()).toMatchObject([{ id: 1, serverId: 5 }])
    expect(await MessageService.getTable()).toMatchObject([{ sender: 5, content: '欢迎关注', format: 0, type: 'official' }])
    expect(await ReplyService.getTable()).toMatchObject([{ type: 'official', sender: 5 }])
    expect(store.state.user.microServerList).toMatchObject([{ id: 5 }])

    await unfollow(5)
    expect(await OfficialService.getTotals()).toBe(0)
    expect(await MessageService.getTotals()).toBe(0)
    expect(await ReplyService.getTotals()).toBe(0)
    expect(store.state.user.microServerList).toEqual([])
    expect(calls.map((c) => `${c.method} ${c.path}`)).toEqual(['POST /micro/server/subscribe/5', 'DELETE /micro/server/subscribe/5'])
  })
})

describe('talking to an account', () => {
  const account = { ...NEWS, menuList: undefined }

  it.each([
    ['text', { format: 0, content: '收到：hi' }, '收到：hi'],
    ['menu', { format: 6, title: 't', link: 'https://e.com' }, JSON.stringify({ format: 6, title: 't', link: 'https://e.com' })],
  ] as const)("a %s answer is stored as the account's reply", async (action, data, stored) => {
    const { me, calls } = await signedInWith({ 'POST /micro/server/webhook/5': { code: 200, data } })
    await sendText(account, 'hi', action, false, 2000)
    const rows = await MessageService.getTable()
    expect(rows).toMatchObject([
      { sender: me, receiver: 5, content: 'hi' },
      { sender: 5, content: stored, format: data.format },
    ])
    expect(calls.at(-1)).toMatchObject({ path: '/micro/server/webhook/5', body: { content: 'hi', action } })
    expect(JSON.stringify(calls.at(-1)?.body)).not.toContain('uid')
  })

  it('a refused answer leaves only my message; a removed conversation stores it failed and asks nobody', async () => {
    const { calls } = await signedInWith({ 'POST /micro/server/webhook/5': { code: 500, message: '服务号服务响应超时' } })
    await sendText(account, 'a', 'text', false, 3000)
    await sendText(account, 'b', 'text', true, 4000)
    expect(await MessageService.getTable()).toMatchObject([
      { content: 'a', fail: 0 },
      { content: 'b', fail: 1 },
    ])
    expect(calls.filter((c) => c.path.startsWith('/micro/server/webhook'))).toHaveLength(1)
  })

  it('a text entry (type 3) answers locally without asking the account', async () => {
    const { calls } = await signedInWith()
    await runMenuEntry(account, { id: 3, name: '关于', type: 3, content: '演示服务号' }, 'Lumo 资讯')
    expect(await MessageService.getTable()).toMatchObject([{ sender: 5, content: '演示服务号', format: 0 }])
    expect(calls).toHaveLength(0)
  })
})

describe('the account chat shows', () => {
  it.each([
    ['the first record', 5000, null, true],
    ['12 seconds after the previous one', 12000, 0, false],
    ['13 seconds after the previous one', 13000, 0, true],
  ])('a time line above %s: %s', (_, at, previous, shown) => {
    expect(needsTimeLine(at, previous)).toBe(shown)
  })

  it.each([
    ['plain text', '你好', '你好'],
    ['a menu answer of format 0', JSON.stringify({ format: 0, content: '你好！' }), '你好！'],
    ['a text that merely starts with a brace', '{不是 JSON', '{不是 JSON'],
    ['JSON without a text', JSON.stringify({ format: 6, title: 't' }), JSON.stringify({ format: 6, title: 't' })],
  ])('%s', (_, content, shown) => {
    expect(shownText(content)).toBe(shown)
  })
})
