import 'fake-indexeddb/auto'
import { describe, expect, it } from 'vitest'
import { DisturbService, MessageService, NewsService, ReplyService, updateReply } from '@/db'
import { bus } from '@/shell/bus'
import { store } from '@/shell/store'
import { registerBadgeTotals } from '@/db'
import { handleTabBarBadge } from './totals'
import { pinConversation } from './replys'
import { record, signedIn } from './conversations.testing'

const OTHER = 7

// One unread received record of each kind (and one that is not mine to read).
function unreadOfEachKind(me: number) {
  return [
    record({ messageId: 1, type: 'chat', action: '0', sender: OTHER, receiver: me }),
    record({ messageId: 2, type: 'chat', action: '0', sender: OTHER, receiver: me }),
    record({ messageId: 3, type: 'system', action: '2', sender: 0, receiver: me }),
    record({ messageId: 4, type: 'official', action: '200', sender: 30, receiver: me }),
    record({ messageId: 5, type: 'group', action: '3', sender: 50, receiver: me, extra: OTHER }),
    record({ messageId: 6, type: 'group', action: '3', sender: 50, receiver: me, extra: OTHER }),
    record({ messageId: 7, type: 'group', action: '3', sender: 51, receiver: me, extra: OTHER }),
    // My own messages still unread by others count nowhere.
    record({ messageId: 8, type: 'chat', action: '0', sender: me, receiver: OTHER }),
    record({ messageId: 9, type: 'group', action: '3', sender: 50, receiver: me, extra: me }),
    // Read ones neither.
    record({ messageId: 10, type: 'chat', action: '0', sender: OTHER, receiver: me, unread: 0 }),
  ]
}

describe('totals of the chat tab and the application badge', () => {
  it.each([
    ['nothing muted', [], 7],
    ['muted user', [{ targetId: OTHER, type: 1 }], 5],
    ['muted system notifications', [{ targetId: 0, type: 3 }], 6],
    ['muted official account', [{ targetId: 30, type: 4 }], 6],
    ['muted group', [{ targetId: 50, type: 2 }], 5],
    // A type names the kind it mutes: group 7 is no user, user 50 no group.
    [
      'ids of another kind mute nothing',
      [
        { targetId: OTHER, type: 2 },
        { targetId: 50, type: 1 },
        { targetId: 0, type: 1 },
      ],
      7,
    ],
    [
      'everything muted',
      [
        { targetId: OTHER, type: 1 },
        { targetId: 0, type: 3 },
        { targetId: 30, type: 4 },
        { targetId: 50, type: 2 },
        { targetId: 51, type: 2 },
      ],
      0,
    ],
  ])('%s', async (_, disturbs, chatNumber) => {
    const { me } = await signedIn()
    await MessageService.insert(unreadOfEachKind(me))
    await DisturbService.insert(disturbs)
    await NewsService.insert([
      { id: 1, name: 'a', status: 0, unread: 1 },
      { id: 2, name: 'b', status: 1, unread: 0 },
    ])
    const badges: unknown[] = []
    const listen = (n: unknown) => badges.push(n)
    bus.on('setAppBadge', listen)
    try {
      await handleTabBarBadge()
    } finally {
      bus.off('setAppBadge', listen)
    }
    expect(store.state.user.chatNumber).toBe(chatNumber)
    expect(store.state.user.bookNumber).toBe(1)
    expect(badges).toEqual([chatNumber + 1])
  })

  it('is skipped while nobody is signed in', async () => {
    const { me } = await signedIn()
    await MessageService.insert(unreadOfEachKind(me))
    store.commit('user/SET_CHATNUMBER', 0)
    store.commit('user/SET_ISLOGIN', false)
    expect(await handleTabBarBadge()).toBeNull()
    expect(store.state.user.chatNumber).toBe(0)
  })
})

describe('conversation list order', () => {
  it('pinned entries first, each group by the time of its last message; removed entries stay', async () => {
    const { me } = await signedIn()
    const remove = registerBadgeTotals(handleTabBarBadge)
    try {
      await ReplyService.insert(
        [
          [1, 10, 0, 0],
          [2, 40, 0, 1],
          [3, 20, 1, 0],
          [4, 30, 0, 0],
          [5, 5, 1, 0],
        ].map(([sender, updatetime, top, removed]) => ({
          sender,
          receiver: me,
          type: 'chat',
          action: '0',
          updatetime,
          top,
          remove: removed,
        })),
      )
      await pinConversation(1, 'chat', true)
      expect(store.state.user.replyList.map((r) => r.sender)).toEqual([3, 1, 5, 2, 4])
      await pinConversation(3, 'chat', false)
      expect(store.state.user.replyList.map((r) => r.sender)).toEqual([1, 5, 2, 4, 3])
      await updateReply()
      expect(store.state.user.replyList.find((r) => r.sender === 2)?.remove).toBe(1)
    } finally {
      remove()
    }
  })
})
