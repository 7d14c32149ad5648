// A run of stored messages attached at once leaves what attaching them one by one leaves.
import 'fake-indexeddb/auto'
import { afterEach, expect, it } from 'vitest'
import { GroupService, MessageService, NewsService, ReplyService, UserService, type Row } from '@/db'
import { afterMessagesStored, afterMessageStored, type RawMessage, type StoredMessage } from '@/messaging/model'
import { bus } from '@/shell/bus'
import { store } from '@/shell/store'
import { registerConversationUpdates } from './conversationUpdater'
import { record, signedIn, viewing } from './conversations.testing'

const [ANN, BOB, CAT, GROUP, OTHER_GROUP] = [7, 8, 9, 50, 51]

let removeUpdater: (() => void) | null = null
afterEach(() => removeUpdater?.())

/** The raw messages of the run; 'ME' is the signed-in user. */
const RUN: RawMessage[] = [
  { id: 101, action: '0', sender: ANN, content: 'hi' },
  { id: 102, action: '3', sender: GROUP, extra: ANN, content: 'morning' },
  { id: 103, action: '0', sender: BOB, content: 'back again' },
  { id: 101, action: '0', sender: ANN, content: 'hi' },
  { id: 104, action: '3', sender: GROUP, extra: BOB, content: '@张三 look' },
  { id: 105, action: '109', sender: 'ME', extra: ANN, content: 'my copy' },
  { id: 106, action: '320', sender: GROUP, content: '@张三 mine' },
  { id: 107, action: '0', sender: CAT, content: 'shown' },
  { id: 108, action: '3', sender: OTHER_GROUP, extra: ANN, content: 'x', title: '{"atAll":"atAll"}' },
  { id: 109, action: '3', sender: GROUP, extra: BOB, content: '@张三 again' },
  { id: 110, action: '4', sender: GROUP, extra: 77, content: 'robot' },
  { id: 111, action: '0', sender: ANN, content: 'last' },
  { id: 112, action: '2', sender: 0, content: 'system' },
  { id: 113, action: '905', sender: BOB, content: 'call' },
]

/** The record the model stores for a raw message, as far as the conversation queries read it. */
function storedRecord(raw: RawMessage, me: number): Row {
  const action = String(raw.action)
  const group = ['3', '4', '320'].includes(action)
  return record({
    messageId: raw.id,
    action: action === '320' ? '3' : action === '109' ? '0' : action,
    type: group ? 'group' : action === '2' ? 'system' : 'chat',
    sender: Number(action === '109' ? me : raw.sender),
    receiver: Number(action === '109' ? raw.extra : me),
    extra: action === '320' ? me : raw.extra === undefined ? -1 : Number(raw.extra),
    timestamp: raw.timestamp,
  })
}

interface EndState {
  replys: Row[]
  chatNumber: number
  bookNumber: number
  appBadge: unknown[]
  listNames: unknown[]
}

/** Stores the run on a fresh database as the model does, then attaches it one by one or at once. */
async function ingest(together: boolean): Promise<EndState> {
  const { me } = await signedIn()
  await UserService.insert([
    { id: ANN, name: '李四', disturb: 0 },
    { id: BOB, name: '王五', disturb: 0 },
    { id: CAT, name: '赵六', disturb: 0 },
  ])
  await GroupService.insert([
    { id: GROUP, uid: ANN, name: '项目组', disturb: 0, notice: '', state: 0 },
    { id: OTHER_GROUP, uid: BOB, name: '闲聊', disturb: 0, notice: '', state: 0 },
  ])
  await NewsService.insert([{ id: 1, name: '李四', status: 0, unread: 1 }])
  // Bob's entry was removed from the list before; an earlier mention of Ann's stays.
  await ReplyService.insert([
    {
      sender: BOB,
      receiver: me,
      type: 'chat',
      action: '0',
      name: '王五',
      badge: 0,
      remove: 1,
      top: 0,
      show: 0,
      symbols: '[]',
      updatetime: 1,
      messageId: 1,
    },
    {
      sender: GROUP,
      receiver: me,
      type: 'group',
      action: '3',
      name: '项目组',
      badge: 3,
      remove: 0,
      top: 1,
      show: 0,
      symbols: JSON.stringify([{ action: '3', extra: ANN, isClick: 0, isT: 1, sender: '3' }]),
      updatetime: 2,
      messageId: 2,
    },
  ])
  viewing({ id: String(CAT), action: '0' })
  store.commit('user/SET_CHATNUMBER', -1)
  const appBadge: unknown[] = []
  const onBadge = (n: unknown) => appBadge.push(n)
  bus.on('setAppBadge', onBadge)
  removeUpdater = registerConversationUpdates()

  const raws: RawMessage[] = RUN.map((raw, i) => ({
    ...raw,
    receiver: me,
    timestamp: 1000 + i,
    sender: raw.sender === 'ME' ? me : raw.sender,
  }))
  const stored: StoredMessage[] = []
  const seen = new Set<unknown>()
  for (const raw of raws) {
    const duplicate = seen.has(raw.id)
    seen.add(raw.id)
    const [row] = duplicate ? [] : await MessageService.insert([storedRecord(raw, me)])
    stored.push({ message: raw, record: {} as StoredMessage['record'], localId: row ? (row.id as number) : null })
  }
  if (together) await afterMessagesStored(stored)
  else for (const one of stored) await afterMessageStored(one)
  bus.off('setAppBadge', onBadge)

  const mine = (row: Row) => ({ ...row, receiver: row.receiver === me ? 'ME' : row.receiver })
  return {
    replys: (await ReplyService.getTable()).map(mine),
    chatNumber: store.state.user.chatNumber,
    bookNumber: store.state.user.bookNumber,
    appBadge: appBadge.slice(-1),
    listNames: store.state.user.replyList.map((row: Row) => row.name),
  }
}

it('a run attached at once leaves the entries, badges, mentions and totals of attaching each message in order', async () => {
  const alone = await ingest(false)
  const together = await ingest(true)
  expect(together).toEqual(alone)
  // The run did reach the entries: new ones, a revived one, recounted badges and a new mention.
  const byName = new Map(alone.replys.map((row) => [row.name, row]))
  expect(byName.get('王五')).toMatchObject({ remove: 0, badge: 2, messageId: 113 })
  expect(byName.get('项目组')).toMatchObject({ badge: 4, messageId: 110 })
  expect(JSON.parse(byName.get('项目组')!.symbols as string).map((m: Row) => m.extra)).toEqual([ANN, BOB])
  expect(byName.get('李四')).toMatchObject({ badge: 2, messageId: 111 })
  expect(byName.get('赵六')).toMatchObject({ badge: 0 })
  expect(byName.get('闲聊')).toMatchObject({ badge: 1, symbols: expect.stringContaining(`"extra":${ANN}`) })
  expect(alone.chatNumber).toBe(11)
  expect(alone.bookNumber).toBe(1)
  expect(alone.appBadge).toEqual([12])
})
