import 'fake-indexeddb/auto'
import { describe, expect, it } from 'vitest'
import { MessageService, ReplyService, UserService } from '@/db'
import { signedInWith } from './contacts.testing'
import { addFriendLocally } from './friendBook'
import { endFriendship, FROM_BOOK, FROM_DETAIL, searchByTelephone, sendFriendRequest, setAlias } from './friendActions'

describe('friend actions', () => {
  it('searching for my own number asks nobody', async () => {
    const { calls } = await signedInWith({}, { telephone: '+8613800000001' })
    expect(await searchByTelephone('13800000001')).toBeNull()
    expect(calls).toEqual([])
  })

  it.each([
    ['found', { code: 200, data: { id: 7, name: '李四' } }, { id: 7, name: '李四' }],
    ['unknown', { code: 404, message: '该用户不存在' }, null],
  ])('searching a number that is %s', async (_, answer, expected) => {
    const { calls } = await signedInWith({ 'GET /user/find/+8613800000002': answer })
    expect(await searchByTelephone(' 13800000002 ')).toEqual(expected)
    expect(calls.map((c) => decodeURIComponent(c.path))).toEqual(['/user/find/+8613800000002'])
  })

  it.each([
    ['the book refuses an empty text', FROM_BOOK, '', false, 0],
    ['the detail page sends an empty text', FROM_DETAIL, '', true, 1],
    ['a text with "&" and "#" travels whole', FROM_BOOK, '我是 A&B #1', true, 1],
  ])('%s', async (_, place, text, sent, requests) => {
    const { calls } = await signedInWith()
    expect(await sendFriendRequest(7, text, place)).toBe(sent)
    expect(calls).toHaveLength(requests)
    if (requests) expect(calls[0]).toMatchObject({ method: 'POST', path: '/friend/apply/7', query: { message: text } })
  })

  it('a refused request leaves the form open', async () => {
    await signedInWith({ 'POST /friend/apply/7': { code: 500, message: '对方已经是你的好友' } })
    expect(await sendFriendRequest(7, '我是张三', FROM_BOOK)).toBe(false)
  })

  it('ending a friendship removes the conversation and its messages, not others', async () => {
    const { me } = await signedInWith()
    await addFriendLocally({ id: 7, name: '李四' })
    await ReplyService.insert([{ sender: 7, receiver: me, type: 'chat', action: '0', remove: 0, badge: 0, top: 0, updatetime: 1 }])
    const message = { action: '0', type: 'chat', name: 'n', format: 0, content: 'c', unread: 0, timestamp: 1 }
    await MessageService.insert([
      { ...message, sender: 7, receiver: me, messageId: 1 },
      { ...message, sender: me, receiver: 7, messageId: 2 },
      { ...message, sender: 8, receiver: me, messageId: 3 },
    ])
    await endFriendship(7)
    expect(await ReplyService.getTotals()).toBe(0)
    expect((await MessageService.getTable()).map((m) => m.messageId)).toEqual([3])
    expect(await UserService.getTable()).toMatchObject([{ id: 7, remove: 1 }])
  })

  it('an alias the service refuses is not stored', async () => {
    await signedInWith({ 'POST /friend/alias': { code: 500, message: '对方不是你的好友' } })
    await addFriendLocally({ id: 7, name: '李四' })
    expect(await setAlias(7, '小李')).toBe(false)
    const [user] = await UserService.getTable()
    expect(user.alias ?? '').toBe('')
  })
})
