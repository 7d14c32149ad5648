import 'fake-indexeddb/auto'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { MemberService, MessageService, registerOfflineMessageRun, ReplyService, UserService, type Row } from '@/db'
import { bus } from '@/shell/bus'
import { registerConversationUpdater, type StoredMessage } from './conversationHook'
import { installMessageModel } from './index'
import { ME, signIn } from './session.testing'

const rest = vi.hoisted(() => ({ offlineMessages: vi.fn(), receiveAll: vi.fn() }))
vi.mock('@/net/api/messages', () => rest)

const { getOfflines } = await import('@/db')

// Stands in for the conversation feature: an entry per conversation, pointing at
// the latest message, its badge recounted from the stored records.
async function attach({ message }: StoredMessage): Promise<void> {
  const action = String(message.action)
  const group = ['3', '4', '320'].includes(action)
  const type = group ? 'group' : action === '2' ? 'system' : 'chat'
  const peer = Number(action === '109' ? message.extra : message.sender)
  const unread = group ? { type, sender: peer, unread: 1, extra: { '!=': ME } } : { type, sender: peer, receiver: ME, unread: 1 }
  const badge = await MessageService.getTotals(unread)
  const [entry] = await ReplyService.getTable({ type, sender: peer })
  const fields = { messageId: Number(message.id), updatetime: Number(message.timestamp), badge }
  if (entry) await ReplyService.editData(entry.id as number, fields)
  else await ReplyService.insert([{ type, sender: peer, receiver: ME, action: group ? '3' : action, ...fields }])
}

const offlineList: Row[] = [
  { id: 1000001, action: '0', sender: 7, receiver: ME, content: 'first', format: 0, timestamp: 1001 },
  { id: 1000002, action: '3', sender: 500, receiver: ME, extra: '8', title: '{"name":"八"}', content: 'group', format: 0, timestamp: 1002 },
  { id: 1000001, action: '0', sender: 7, receiver: ME, content: 'first again', format: 0, timestamp: 1003 },
  { id: 1000050, action: '0', sender: 7, receiver: ME, content: 'delivered live before', format: 0, timestamp: 1004 },
  { id: 1000003, action: '2', sender: 0, receiver: ME, content: '<div>系统</div>', format: 0, timestamp: 1005 },
  {
    id: 1000004,
    action: '4',
    sender: 500,
    receiver: ME,
    extra: '77',
    title: '{"name":"机器人"}',
    content: 'robot',
    format: 0,
    timestamp: 1006,
  },
  {
    id: 1000005,
    action: '0',
    sender: 8,
    receiver: ME,
    title: '{"qt":1000002}',
    content: 'cites the group message',
    format: 0,
    timestamp: 1007,
  },
  { id: 1000090, action: '101', sender: 7, receiver: ME, content: '1000001', timestamp: 1008 },
  {
    id: 1000006,
    action: '0',
    sender: 7,
    receiver: ME,
    title: '{"qt":1000001}',
    content: 'cites the recalled one',
    format: 0,
    timestamp: 1009,
  },
  { id: 1000007, action: '900', sender: 7, receiver: ME, state: 0, timestamp: 1010 },
  { id: 1000008, action: '109', sender: ME, receiver: ME, extra: '7', content: 'copy', format: 0, timestamp: 1011 },
  {
    id: 1000009,
    action: '3',
    sender: 500,
    receiver: ME,
    extra: '9',
    title: '{"name":"九","age":10}',
    content: 'burns',
    format: 0,
    timestamp: 1012,
  },
  {
    id: 1000002,
    action: '3',
    sender: 500,
    receiver: ME,
    extra: '8',
    title: '{"name":"八"}',
    content: 'group again',
    format: 0,
    timestamp: 1013,
  },
  { id: 1000010, action: '0', sender: 8, receiver: ME, content: '{微笑}{抱抱抱抱}', format: 1, timestamp: 1014 },
  { id: 1000011, action: '3', sender: 501, receiver: ME, extra: '', title: '', content: 'no author', format: 0, timestamp: 1015 },
]

interface EndState {
  messages: Row[]
  replys: Row[]
  attached: [unknown, number | null][]
  announced: unknown[]
  inserts: number
}

const removals: (() => void)[] = []
afterEach(() => removals.splice(0).forEach((remove) => remove()))

/** Runs the offline list on a fresh database; `runs` decides whether the run handler stays registered. */
async function ingest(runs: boolean): Promise<EndState> {
  await signIn()
  await UserService.insert([
    { id: 7, name: '小七', alias: '老七', disturb: 0 },
    { id: 8, name: '小八', disturb: 0 },
  ])
  await MemberService.insert([{ name: '九', uid: 9, groupId: 500, alias: '群九', remove: 0 }])
  await MessageService.insert([
    {
      messageId: 1000050,
      action: '0',
      type: 'chat',
      name: '小七',
      format: 0,
      sender: 7,
      receiver: ME,
      content: 'live',
      unread: 1,
      timestamp: 900,
    },
  ])
  const attached: [unknown, number | null][] = []
  const announced: unknown[] = []
  const onUpdate = (payload: unknown) => announced.push(payload)
  bus.on('updateMessageList', onUpdate)
  removals.push(
    () => bus.off('updateMessageList', onUpdate),
    installMessageModel(),
    registerConversationUpdater({
      afterMessageStored: async (stored) => {
        attached.push([stored.message.id, stored.localId])
        await attach(stored)
      },
    }),
  )
  // Registering a handler and removing it leaves none: every message goes on its own.
  if (!runs) registerOfflineMessageRun(() => undefined)()
  const insert = vi.spyOn(MessageService, 'insert')
  // The service lists the messages until they are acknowledged, then nothing.
  rest.offlineMessages.mockReset().mockResolvedValue({ code: 200, data: [] }).mockResolvedValueOnce({ code: 200, data: offlineList })
  rest.receiveAll.mockResolvedValue({ code: 200 })
  await getOfflines()
  const inserts = insert.mock.calls.length
  insert.mockRestore()
  return { messages: await MessageService.getTable(), replys: await ReplyService.getTable(), attached, announced, inserts }
}

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {})
})

describe('offline runs of chat messages', () => {
  it('leave exactly what handling each message alone leaves, with fewer writes', async () => {
    const alone = await ingest(false)
    removals.splice(0).forEach((remove) => remove())
    const together = await ingest(true)

    expect(together.messages).toEqual(alone.messages)
    expect(together.replys).toEqual(alone.replys)
    expect(together.attached).toEqual(alone.attached)
    expect(together.announced).toEqual(alone.announced)
    expect(together.inserts).toBeLessThan(alone.inserts)
    expect(rest.receiveAll).toHaveBeenCalled()
  })

  it('stores duplicates once, recalls, quotes and missed calls as the pipeline does', async () => {
    const { messages, attached } = await ingest(true)
    const byId = new Map(messages.map((row) => [row.messageId, row]))
    expect(messages.map((row) => row.messageId)).toEqual([50, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11].map((n) => 1_000_000 + n))
    // My own send from another device, kept for this one while it was closed.
    expect(byId.get(1_000_008)).toMatchObject({ action: '0', sender: ME, receiver: 7, content: 'copy', loading: 0 })
    expect(byId.get(1_000_001)).toMatchObject({ content: '撤回了一条消息', backMsg: 'first', action: '101' })
    expect(JSON.parse(byId.get(1_000_005)!.quote as string)).toMatchObject({ messageId: 1_000_002, content: 'group' })
    expect(JSON.parse(byId.get(1_000_006)!.quote as string)).toMatchObject({ messageId: 1_000_001, content: '撤回了一条消息' })
    expect(byId.get(1_000_007)).toMatchObject({ content: '{"text":"未接电话","type":"voice"}', format: 0 })
    expect(byId.get(1_000_009)).toMatchObject({ age: 10, alias: '群九', name: '九' })
    expect(byId.get(1_000_006)).toMatchObject({ name: '小七', alias: '老七' })
    expect(attached.filter(([, localId]) => localId === null).map(([id]) => id)).toEqual([1_000_001, 1_000_050, 1_000_002])
  })
})
