// The in-memory copies behind the conversation list and the unread totals against
// straightforward reads of the tables, after every kind of write.
import 'fake-indexeddb/auto'
import Dexie from 'dexie'
import { describe, expect, it } from 'vitest'
import { initUserStore } from './connection'
import { ownConversations } from './replyList'
import { DATABASE_VERSION, dexieStores, getDatabase } from './schema'
import { InitializeTable, select, type Row, type Where } from './table'
import { freshDatabase } from './database.testing'
import { MessageService, ReplyService } from './services'
import { countUnreadMessages, unreadMessages } from './unread'
import { TableMirror } from './mirror'

const message = (messageId: number, fields: Row = {}): Row => ({
  messageId,
  action: '0',
  name: 'n',
  format: 0,
  sender: 2,
  receiver: 0,
  content: `text ${messageId}`,
  type: 'chat',
  unread: 1,
  timestamp: messageId,
  ...fields,
})

const entry = (sender: number, messageId: number, fields: Row = {}): Row => ({
  sender,
  receiver: 0,
  type: 'chat',
  action: '0',
  messageId,
  top: 0,
  updatetime: messageId,
  ...fields,
})

async function expectCopiesExact(me: number) {
  expect(await ownConversations()).toEqual(await ReplyService.getListWithMsg({ receiver: me }))
  const direct = (await Promise.all(['chat', 'system', 'official', 'group'].map((type) => select('Messages', { type, unread: 1 }))))
    .flat()
    .sort((a, b) => (a.id as number) - (b.id as number))
  expect(await unreadMessages()).toEqual(direct)
  const counted: Where[] = [
    { type: 'chat', sender: 2, receiver: me, unread: 1 },
    { type: 'group', sender: 50, extra: { '!=': me }, unread: 1 },
  ]
  for (const where of counted) expect(await countUnreadMessages(where)).toBe(await MessageService.getTotals(where))
}

async function seeded(): Promise<number> {
  const me = await freshDatabase()
  await MessageService.insert([
    message(1, { receiver: me }),
    message(2, { receiver: me, sender: 3 }),
    message(3, { type: 'group', action: '3', sender: 50, receiver: me, extra: 2 }),
    message(4, { receiver: me, unread: 0 }),
  ])
  await ReplyService.insert([
    entry(2, 1, { receiver: me, top: 1 }),
    entry(3, 2, { receiver: me }),
    entry(50, 3, { receiver: me, type: 'group', action: '3' }),
    entry(9, 77, { receiver: me }),
    entry(4, 4, { receiver: me + 1 }),
  ])
  // Fill the copies before the writes under test.
  await expectCopiesExact(me)
  return me
}

describe('copies of the conversation list and the unread records', () => {
  it.each<[string, (me: number) => Promise<unknown>]>([
    [
      'a new last message',
      async (me) => {
        await MessageService.insert([message(5, { receiver: me })])
        await ReplyService.editDatas({ sender: 2, receiver: me }, { messageId: 5, updatetime: 5 })
      },
    ],
    ['a message stored after its entry points at it', (me) => MessageService.insert([message(77, { sender: 9, receiver: me })])],
    ['messages read', (me) => MessageService.editDatas({ receiver: me, sender: 2 }, { unread: 0 })],
    ['a last message recalled', () => MessageService.editDatas({ messageId: 2 }, { content: '撤回了一条消息', unread: 0 })],
    [
      'a sent message confirmed under its server id',
      async (me) => {
        await MessageService.editDatas({ messageId: 1 }, { messageId: 100 })
        await ReplyService.editDatas({ sender: 2, receiver: me }, { messageId: 100 })
      },
    ],
    [
      'a message id moved to another row',
      async () => {
        await MessageService.editDatas({ messageId: 1 }, { messageId: 101 })
        await MessageService.editDatas({ messageId: 4 }, { messageId: 1 })
      },
    ],
    [
      'a row replaced by its primary key',
      async (me) => {
        const [row] = await MessageService.getTable({ messageId: 2 })
        await MessageService.insert([{ ...row, messageId: 200, unread: 0 }])
        await InitializeTable.insert([{ ...row, messageId: 3000, content: 'x', receiver: me }], 'Messages')
      },
    ],
    ['last messages deleted', () => MessageService.delDataByIds({ messageId: { in: [1, 3] } })],
    ['messages cleared', () => MessageService.clearTable()],
    [
      'entries pinned, silenced, marked and deleted',
      async (me) => {
        await ReplyService.setCulnumTop({ sender: 3 }, 1)
        await ReplyService.editDatas({ sender: 50 }, { disturb: 1, symbols: '[{"extra":2}]', badge: 4 })
        await ReplyService.delDataByIds({ sender: 9 })
        await ReplyService.editDatas({ sender: 4 }, { receiver: me })
      },
    ],
    ['an entry taken from the own list', (me) => ReplyService.editDatas({ sender: 2, receiver: me }, { receiver: me + 1 })],
    ['entries cleared', () => ReplyService.clearTable()],
    [
      'writes while the copies are being read',
      async (me) => {
        await ownConversations()
        await Promise.all([
          ownConversations(),
          unreadMessages(),
          MessageService.insert([message(6, { receiver: me, sender: 3 })]),
          ReplyService.editDatas({ sender: 3, receiver: me }, { messageId: 6, updatetime: 6 }),
          MessageService.editDatas({ messageId: 3 }, { unread: 0 }),
        ])
      },
    ],
  ])('%s', async (_, write) => {
    const me = await seeded()
    await write(me)
    await expectCopiesExact(me)
  })

  it('are read afresh after another window of the user wrote', async () => {
    const me = await seeded()
    // Another window: its own connection, and the announcement the query layer sends.
    const other = new Dexie(getDatabase(me).name)
    other.version(DATABASE_VERSION / 10).stores(dexieStores())
    await other.open()
    await other.table('Messages').where('messageId').equals(1).modify({ content: 'edited elsewhere', unread: 0 })
    await other.table('Replys').where('[type+sender]').equals(['chat', 3]).modify({ top: 1 })
    other.close()
    const channel = new BroadcastChannel(`lumo-db-changes:${getDatabase(me).name}`)
    channel.postMessage('Messages')
    channel.postMessage('Replys')
    channel.close()
    await expect.poll(async () => (await ownConversations()).map((r) => r.sender)).toEqual([3, 2, 9, 50])
    await expectCopiesExact(me)
  })

  it('belong to the database they were read from', async () => {
    const me = await seeded()
    const next = await freshDatabase()
    expect(await ownConversations()).toEqual([])
    expect(await unreadMessages()).toEqual([])
    await initUserStore(me)
    await expectCopiesExact(me)
    expect(next).not.toBe(me)
  })

  it('keep the writes that commit after the rows were read and before they are kept', async () => {
    const me = await seeded()
    let readDone: () => void = () => undefined
    const read = new Promise<void>((resolve) => (readDone = resolve))
    let writeDone: () => void = () => undefined
    const written = new Promise<void>((resolve) => (writeDone = resolve))
    const unread = new TableMirror(
      'Messages',
      (row) => row.unread === 1,
      async () => {
        const rows = await select('Messages', { unread: 1 })
        readDone()
        await written
        return rows
      },
    )
    const rows = unread.all()
    await read
    await MessageService.editDatas({ messageId: 1 }, { unread: 0 })
    await MessageService.insert([message(8, { receiver: me })])
    writeDone()
    expect((await rows).map((r) => r.messageId)).toEqual([2, 3, 8])
  })
})
