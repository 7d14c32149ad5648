import 'fake-indexeddb/auto'
import { describe, expect, it } from 'vitest'
import { FriendService, MessageService, NewsService, ReplyService, UserService } from '@/db'
import type { PushMessage } from '@/net/push/frame'
import { handleEvent } from '@/push/handlers'
import { installConversations } from '@/messaging/conversations'
import { installMessageModel } from '@/messaging/model'
import { store } from '@/shell/store'
import { signedInWith } from './contacts.testing'
import { addFriendLocally } from './friendBook'
import { ACCEPTED_TEXT, registerContactSteps } from './pushSteps'
import { acceptRequest, openInbox } from './requests'

installMessageModel()
installConversations()
registerContactSteps()

const LI = { id: 7, name: '李四', telephone: '+8613800000002', motto: '旧签名', gender: 1 }
const knownLi = { 'GET /user/7': { code: 200, data: LI } }

function push(action: string, fields: Partial<PushMessage> = {}): PushMessage {
  return {
    id: 900 + Number(action),
    action,
    content: '',
    sender: '7',
    receiver: '',
    extra: '',
    title: '',
    format: '0',
    timestamp: 1000,
    ...fields,
  }
}

describe('friend requests', () => {
  it('a second request from the same applicant replaces the first, pending and unread again', async () => {
    await signedInWith(knownLi)
    await handleEvent(push('105', { content: '我是李四' }))
    await NewsService.editData(7, { status: 1, unread: 0 })
    await handleEvent(push('105', { content: '还是我 & #1', timestamp: 2000 }))
    expect(await NewsService.getTable()).toMatchObject([
      { id: 7, name: '李四', content: '还是我 & #1', status: 0, unread: 1, createtime: 2000 },
    ])
    expect(store.state.user.bookNumber).toBe(1)
    expect(store.state.user.applyFriend).toHaveLength(1)
  })

  it('a request whose sender cannot be fetched is dropped', async () => {
    await signedInWith({ 'GET /user/7': { code: 404, message: '用户不存在' } })
    await handleEvent(push('105', { content: '我是李四' }))
    expect(await NewsService.getTotals()).toBe(0)
  })

  it('opening the inbox clears the badge without accepting anything', async () => {
    await signedInWith(knownLi)
    await handleEvent(push('105'))
    expect(store.state.user.bookNumber).toBe(1)
    await openInbox()
    expect(store.state.user.bookNumber).toBe(0)
    expect(await NewsService.getTable()).toMatchObject([{ id: 7, status: 0, unread: 0 }])
  })

  it('accepting makes the friend, writes my notice into a new conversation and keeps the alias', async () => {
    const { me, calls } = await signedInWith(knownLi)
    await handleEvent(push('105'))
    await acceptRequest({ id: 7, name: '李四' }, '小李')
    expect(calls.find((c) => c.path === '/friend/accept')?.body).toEqual({ uid: 7, alias: '小李' })
    expect(await FriendService.getTable()).toMatchObject([{ id: 7, alias: '小李' }])
    expect(await NewsService.getTable()).toMatchObject([{ id: 7, status: 1 }])
    expect(await MessageService.getTable()).toMatchObject([
      { action: '106', sender: me, receiver: 7, content: '你已添加了李四，现在可以开始聊天了。' },
    ])
    expect(await ReplyService.getTable()).toMatchObject([{ sender: 7, receiver: me, type: 'chat', alias: '小李', remove: 0 }])
    expect(store.state.user.aliasMap['7']).toBe('小李')
    expect(store.state.user.friends.map((u) => u.id)).toEqual([7])
  })
})

describe('friendship events', () => {
  it('"106": the new friend is stored and their note revives a removed conversation', async () => {
    const { me } = await signedInWith(knownLi)
    await ReplyService.insert([{ sender: 7, receiver: me, type: 'chat', action: '0', remove: 1, badge: 0, top: 0, updatetime: 1 }])
    await handleEvent(push('106', { id: 555, receiver: String(me), timestamp: 3000 }))
    expect(await FriendService.getTable()).toMatchObject([{ id: 7, name: '李四' }])
    expect(await MessageService.getTable()).toMatchObject([
      { messageId: 555, action: '106', sender: 7, receiver: me, content: ACCEPTED_TEXT },
    ])
    expect(await ReplyService.getTable()).toMatchObject([{ sender: 7, remove: 0, messageId: 555 }])
  })

  it('"107": the friend is gone and the conversation hidden', async () => {
    const { me } = await signedInWith(knownLi)
    await addFriendLocally(LI)
    await ReplyService.insert([{ sender: 7, receiver: me, type: 'chat', action: '0', remove: 0, badge: 0, top: 0, updatetime: 1 }])
    await handleEvent(push('107', { receiver: String(me) }))
    expect(await FriendService.getTotals()).toBe(0)
    expect(await UserService.getTable()).toMatchObject([{ id: 7, remove: 1 }])
    expect(await ReplyService.getTable()).toMatchObject([{ sender: 7, remove: 1 }])
    expect(store.state.user.friends).toEqual([])
  })

  it.each([
    ['103', '李小四', { name: '李小四', motto: '旧签名' }],
    ['104', '新签名', { name: '李四', motto: '新签名' }],
  ])('"%s" rewrites every copy of the user', async (action, content, expected) => {
    const { me } = await signedInWith({ 'GET /user/7': { code: 200, data: { ...LI, ...expected } } })
    await addFriendLocally(LI)
    await ReplyService.insert([
      { sender: 7, receiver: me, type: 'chat', action: '0', name: '李四', remove: 0, badge: 0, top: 0, updatetime: 1 },
    ])
    await handleEvent(push(action, { content }))
    expect(await UserService.getTable()).toMatchObject([expected])
    expect(await FriendService.getTable()).toMatchObject([expected])
    expect(await ReplyService.getTable()).toMatchObject([{ name: expected.name }])
  })
})
