// The conversation list and the unread totals, as kept up to date after each step of the
// conversation feature, against a straightforward reading of the tables.
import 'fake-indexeddb/auto'
import { afterEach, expect, it } from 'vitest'
import {
  DisturbService,
  GroupService,
  MessageService,
  NewsService,
  registerBadgeTotals,
  ReplyService,
  updateReply,
  UserService,
  type Row,
} from '@/db'
import { store } from '@/shell/store'
import { ChatPage } from './chatPage/chatPage'
import { initialChatState } from './chatPage/chatState'
import { setGroupDisturb, setUserDisturb } from './disturb'
import { markConversationRead } from './markRead'
import { deleteReply, isReply, pinConversation } from './replys'
import { record, signedIn, viewing } from './conversations.testing'
import { handleTabBarBadge } from './totals'

const [ANN, BOB, GROUP, OTHER_GROUP] = [7, 8, 50, 51]

let removeTotals: (() => void) | null = null
afterEach(() => removeTotals?.())

/** Stores a received message, attaches it to its entry and reloads the list, as the message model does. */
async function arrive(me: number, id: number, fields: Row) {
  const group = fields.action === '3'
  const stored = record({ messageId: id, receiver: me, timestamp: id, type: group ? 'group' : 'chat', ...fields })
  await MessageService.insert([stored])
  await isReply({ ...stored, id }, fields.sender, me)
  await updateReply()
}

/** Unread records that count: mine to read, in a conversation that is not silenced. */
async function straightforwardChatNumber(me: number): Promise<number> {
  const muted = await DisturbService.getTable()
  const silenced = (type: number, target: unknown) => muted.some((d) => d.type === type && d.targetId === target)
  const rows = await MessageService.getTable({ unread: 1 })
  return rows.filter(
    (r) =>
      (r.type === 'chat' && r.receiver === me && !silenced(1, r.sender)) ||
      (r.type === 'system' && r.receiver === me && !silenced(3, r.sender)) ||
      (r.type === 'official' && r.receiver === me && !silenced(4, r.sender)) ||
      (r.type === 'group' && r.extra !== me && !silenced(2, r.sender)),
  ).length
}

async function expectAsStored(me: number) {
  expect(store.state.user.replyList).toEqual(await ReplyService.getListWithMsg({ receiver: me }))
  expect(store.state.user.chatNumber).toBe(await straightforwardChatNumber(me))
  expect(store.state.user.bookNumber).toBe(await NewsService.getTotals({ unread: 1 }))
}

it('list and totals follow messages, pins, do-not-disturb, mentions, reading and deletes exactly', async () => {
  const { me } = await signedIn()
  removeTotals = registerBadgeTotals(handleTabBarBadge)
  viewing({})
  await UserService.insert([ANN, BOB].map((id) => ({ id, name: `u${id}`, disturb: 0 })))
  await GroupService.insert([GROUP, OTHER_GROUP].map((id) => ({ id, uid: ANN, name: `g${id}`, disturb: 0 })))
  await NewsService.insert([{ id: 1, name: 'r', status: 0, unread: 1 }])
  const steps: [string, () => Promise<unknown>][] = [
    [
      'messages from two people',
      async () => {
        for (let i = 1; i <= 25; i++) await arrive(me, i, { action: '0', sender: i % 2 ? ANN : BOB })
      },
    ],
    [
      'group messages, one mentioning me, one from me',
      async () => {
        await arrive(me, 30, { action: '3', sender: GROUP, extra: ANN, content: '@张三 看看' })
        await arrive(me, 31, { action: '3', sender: OTHER_GROUP, extra: BOB, title: '{"atAll":"atAll"}' })
        await arrive(me, 32, { action: '3', sender: GROUP, extra: me, unread: 1 })
      },
    ],
    ['pinned entries', () => Promise.all([pinConversation(BOB, 'chat', true), pinConversation(OTHER_GROUP, 'group', true)])],
    [
      'do-not-disturb on a person and a group',
      async () => {
        await setUserDisturb(ANN, true)
        await setGroupDisturb(GROUP, true)
      },
    ],
    [
      'opening a conversation reads its newest page',
      async () => {
        viewing({ id: String(ANN), action: '0' })
        await new ChatPage(initialChatState(String(ANN), '0'), { displayed: () => true, scroll: () => undefined }).loadPage(true)
        viewing({})
      },
    ],
    [
      'opening the mentioning group',
      () => new ChatPage(initialChatState(String(GROUP), '3'), { displayed: () => true, scroll: () => undefined }).loadPage(true),
    ],
    [
      'a message while another conversation is open, then a pin undone',
      async () => {
        viewing({ id: String(GROUP), action: '3' })
        await arrive(me, 40, { action: '0', sender: BOB })
        await pinConversation(BOB, 'chat', false)
      },
    ],
    [
      'do-not-disturb off, then everything of one conversation read',
      async () => {
        await setUserDisturb(ANN, false)
        await markConversationRead(BOB, '0')
      },
    ],
    [
      'a conversation deleted with its records',
      async () => {
        await deleteReply(OTHER_GROUP, '3')
        await MessageService.delDataByIds({ sender: OTHER_GROUP })
        await updateReply()
      },
    ],
  ]
  for (const [step, run] of steps) {
    await run()
    await expectAsStored(me).catch((error: Error) => {
      throw new Error(`after "${step}": ${error.message}`, { cause: error })
    })
  }
  // The scenario did reach pinned, silenced and mentioned entries.
  const list = store.state.user.replyList
  expect(list.map((r) => [r.sender, r.top, r.disturb, r.symbols !== '[]'])).toEqual([
    [BOB, 0, 0, false],
    [GROUP, 0, 1, false],
    [ANN, 0, 0, false],
  ])
})
