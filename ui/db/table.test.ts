import { describe, expect, it } from 'vitest'
import { freshDatabase } from './database.testing'
import { InitializeTable } from './table'
import { InvalidRowError } from './validate'
import { CallService, MemberService, MessageService, ReplyService, UserService } from './services'

const message = (messageId: number, extra: Record<string, unknown> = {}) => ({
  messageId,
  action: '0',
  name: 'n',
  format: 0,
  sender: 1,
  receiver: 2,
  content: 'c',
  type: 'chat',
  timestamp: messageId,
  ...extra,
})

describe('insert', () => {
  it.each<[string, Record<string, unknown>]>([
    ['a not-null column missing', { id: 1, disturb: 0 }],
    ['a not-null column null', { id: 1, name: null, disturb: 0 }],
    ['a number column holding text', { id: 1, name: 'a', disturb: '0' }],
    ['a text column holding a number', { id: 1, name: 42, disturb: 0 }],
    ['the primary key as text', { id: '1', name: 'a', disturb: 0 }],
    ['no primary key on a table without auto-increment', { name: 'a', disturb: 0 }],
  ])('drops a row with %s and keeps the others', async (_case, bad) => {
    await freshDatabase()
    const stored = await UserService.insert([bad, { id: 2, name: 'b', disturb: 0 }])
    expect(stored.map((r) => r.id)).toEqual([2])
    expect((await UserService.getTable()).map((r) => r.id)).toEqual([2])
  })

  it('accepts null in a nullable column', async () => {
    await freshDatabase()
    const stored = await UserService.insert([{ id: 1, name: 'a', disturb: 0, alias: null }])
    expect(stored).toHaveLength(1)
  })

  it('skips rows that violate a unique index, one by one', async () => {
    await freshDatabase()
    await MessageService.insert([message(10)])
    const stored = await MessageService.insert([message(11), message(10), message(12), message(11)])
    expect(stored.map((r) => r.messageId)).toEqual([11, 12])
    expect((await MessageService.getTable()).map((r) => r.messageId)).toEqual([10, 11, 12])
  })

  it('stores rows whose unique column holds no indexable value', async () => {
    await freshDatabase()
    const stored = await MessageService.insert([message(Number.NaN), message(Number.NaN), message(1)])
    expect(stored).toHaveLength(3)
  })

  it('skips a second member row for the same group and user', async () => {
    await freshDatabase()
    await MemberService.insert([{ uid: 5, groupId: 9, remove: 0 }])
    const stored = await MemberService.insert([
      { uid: 5, groupId: 9, remove: 0, name: 'again' },
      { uid: 6, groupId: 9, remove: 0 },
    ])
    expect(stored.map((r) => r.uid)).toEqual([6])
  })

  it('replaces a row with the same primary key', async () => {
    await freshDatabase()
    await UserService.insert([{ id: 1, name: 'old', disturb: 0, alias: 'x' }])
    await UserService.insert([{ id: 1, name: 'new', disturb: 1 }])
    expect(await UserService.getTable()).toEqual([{ id: 1, name: 'new', disturb: 1 }])
  })

  it('numbers missing auto-increment keys after the highest key used', async () => {
    await freshDatabase()
    const first = await CallService.insert([{}, {}])
    expect(first.map((r) => r.id)).toEqual([1, 2])
    // A supplied larger key raises the maximum; a smaller one does not lower it.
    const second = await CallService.insert([{ id: 10 }, { id: 5 }, {}, { id: null }])
    expect(second.map((r) => r.id)).toEqual([10, 5, 11, 12])
    // Deleted keys are not handed out again.
    await CallService.delDataById(12)
    expect((await CallService.insert([{}]))[0].id).toBe(13)
  })

  it('does nothing for an empty list', async () => {
    await freshDatabase()
    expect(await MessageService.insert([])).toEqual([])
  })
})

describe('InitializeTable.insert', () => {
  it('writes all rows in one go', async () => {
    await freshDatabase()
    await InitializeTable.insert(
      [
        { id: 1, name: 'a', disturb: 0 },
        { id: 2, name: 'b', disturb: 0 },
      ],
      'Users',
    )
    expect(await UserService.getTotals({})).toBe(2)
  })

  it('fails as a whole on an invalid row', async () => {
    await freshDatabase()
    const rows = [
      { id: 1, name: 'a', disturb: 0 },
      { id: 2, disturb: 0 },
    ]
    await expect(InitializeTable.insert(rows, 'Users')).rejects.toBeInstanceOf(InvalidRowError)
    expect(await UserService.getTotals({})).toBe(0)
  })

  it('fails as a whole on a unique-index violation', async () => {
    await freshDatabase()
    await expect(InitializeTable.insert([message(1), message(2), message(1)], 'Messages')).rejects.toThrow()
    expect(await MessageService.getTotals({})).toBe(0)
  })
})

describe('updates and deletes', () => {
  const reply = (sender: number, extra: Record<string, unknown> = {}) => ({
    sender,
    receiver: 1,
    type: 'chat',
    action: '0',
    badge: 4,
    ...extra,
  })

  it.each<[string, Record<string, unknown>, number]>([
    ['add', { badge: { '+': 3 } }, 7],
    ['subtract', { badge: { '-': 1 } }, 3],
    ['multiply', { badge: { '*': 2 } }, 8],
    ['divide', { badge: { '/': 4 } }, 1],
    ['plain value', { badge: 0 }, 0],
  ])('editData: %s', async (_case, changes, badge) => {
    await freshDatabase()
    const [row] = await ReplyService.insert([reply(2)])
    expect(await ReplyService.editData(row.id as number, changes)).toBe(1)
    expect((await ReplyService.getTable({ id: row.id as number }))[0]).toMatchObject({ badge, sender: 2 })
  })

  it('adds to a column never written as if it held 0', async () => {
    await freshDatabase()
    const [row] = await ReplyService.insert([{ sender: 2, receiver: 1, type: 'chat', action: '0' }])
    await ReplyService.editData(row.id as number, { badge: { '+': 1 } })
    expect((await ReplyService.getTable())[0].badge).toBe(1)
  })

  it('editDatas changes every matching row and only those', async () => {
    await freshDatabase()
    await ReplyService.insert([reply(2), reply(3), reply(4, { type: 'group', action: '3' })])
    expect(await ReplyService.editDatas({ type: 'chat' }, { badge: { '+': 1 }, top: 1 })).toBe(2)
    const rows = await ReplyService.getTable()
    expect(rows.map((r) => [r.sender, r.badge, r.top])).toEqual([
      [2, 5, 1],
      [3, 5, 1],
      [4, 4, undefined],
    ])
  })

  it.each<[string, Record<string, unknown>]>([
    ['text into a number column', { badge: '1' }],
    ['null into a not-null column', { type: null }],
    ['the primary key', { id: 99 }],
  ])('rejects an update writing %s', async (_case, changes) => {
    await freshDatabase()
    const [row] = await ReplyService.insert([reply(2)])
    await expect(ReplyService.editData(row.id as number, changes)).rejects.toBeInstanceOf(InvalidRowError)
    expect((await ReplyService.getTable())[0]).toMatchObject({ badge: 4, type: 'chat' })
  })

  it('setCulnumTop pins by filter', async () => {
    await freshDatabase()
    await ReplyService.insert([reply(2), reply(3)])
    await ReplyService.setCulnumTop({ sender: 3, type: 'chat' }, 1)
    expect((await ReplyService.getTable({ top: 1 })).map((r) => r.sender)).toEqual([3])
  })

  it('deletes by key and by filter, and clears', async () => {
    await freshDatabase()
    await MessageService.insert([message(1), message(2, { sender: 3 }), message(3, { sender: 3 }), message(4)])
    expect(await MessageService.delDataById(1)).toBe(1)
    expect(await MessageService.delDataByIds({ sender: 3 })).toBe(2)
    expect((await MessageService.getTable()).map((r) => r.messageId)).toEqual([4])
    await MessageService.clearTable()
    expect(await MessageService.getTotals({})).toBe(0)
  })

  it('orders getColumns by the given column', async () => {
    await freshDatabase()
    await MessageService.insert([message(1, { timestamp: 30 }), message(2, { timestamp: 10 }), message(3, { timestamp: 20 })])
    const rows = await MessageService.getColumns({}, { by: 'timestamp', type: 'desc' })
    expect(rows.map((r) => r.timestamp)).toEqual([30, 20, 10])
  })
})

describe('connection', () => {
  it('refuses table access before the database is open', async () => {
    await expect(MessageService.getTable()).rejects.toThrow()
  })
})
