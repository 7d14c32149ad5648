import { afterEach, describe, expect, it, vi } from 'vitest'
import { signedIn } from '@/messaging/conversations/conversations.testing'
import { NewsService } from '@/db'
import { store } from '@/shell/store'
import { openInbox, receiveRequest } from '../../requests'
import { keepInboxRead } from './inboxLive'

vi.mock('@/net/api/account', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  getUser: async (id: number) => ({ code: 200, data: { id, name: `用户${id}`, telephone: '' } }),
}))

const request = (sender: number, content: string) =>
  receiveRequest({
    id: '1',
    action: '105',
    sender: String(sender),
    receiver: '1',
    content,
    extra: '',
    title: '',
    format: 0,
    timestamp: '5',
  } as never)

const settled = async () => {
  await vi.waitFor(async () => expect(await NewsService.getTotals({ unread: 1 })).toBe(store.getters.bookNumber))
}

let stop: (() => void) | undefined
afterEach(() => stop?.())

describe('the request inbox while it is open', () => {
  it.each([
    ['shown: the new row is listed and read, no badge', true, 0],
    ['hidden: the new row waits unread behind the badge', false, 1],
  ])('%s', async (_name, shown, badge) => {
    await signedIn()
    await request(7, '旧的请求')
    await openInbox()
    stop = keepInboxRead(() => shown)

    await request(8, '我是李四 & #2')
    await vi.waitFor(() =>
      expect(store.getters.applyFriend.map((r) => [r.id, r.content])).toEqual([
        [7, '旧的请求'],
        [8, '我是李四 & #2'],
      ]),
    )
    await vi.waitFor(() => expect(store.getters.bookNumber).toBe(badge))
    await settled()
  })
})
