import { describe, expect, it } from 'vitest'
import { freshDatabase } from './database.testing'
import { compileWhere, type Where } from './filter'
import { planFor } from './plan'
import { TABLES } from './schema'
import { DisturbService, MessageService } from './services'

const base = { action: '0', name: 'n', format: 0, isLocal: 0 }
const messages = [
  { id: 1, type: 'chat', sender: 1, receiver: 2, content: 'Hello World', timestamp: 100, messageId: 1001, unread: 1 },
  { id: 2, type: 'chat', sender: 2, receiver: 1, content: 'hello there', timestamp: 200, messageId: 1002, unread: 0 },
  { id: 3, type: 'chat', sender: 1, receiver: 3, content: 'say HELLO', timestamp: 300, messageId: 1003, unread: 1 },
  { id: 4, type: 'group', sender: 50, receiver: 1, content: 'group news', timestamp: 400, messageId: 1004, unread: 1, extra: 2 },
  { id: 5, type: 'group', sender: 50, receiver: 1, content: 'World cup', timestamp: 500, messageId: 1005, unread: 0, extra: 1 },
  { id: 6, type: 'chat', sender: 3, receiver: 1, content: 'bye', timestamp: 600, unread: 1 },
  { id: 7, type: 'system', sender: 0, receiver: 1, content: 'notice world', timestamp: 700, messageId: 1007, unread: 1 },
].map((m) => ({ ...base, ...m }))

const cases: [string, Where | undefined, number[]][] = [
  ['no filter', undefined, [1, 2, 3, 4, 5, 6, 7]],
  ['empty filter', {}, [1, 2, 3, 4, 5, 6, 7]],
  ['equality', { type: 'chat' }, [1, 2, 3, 6]],
  ['two equalities', { type: 'chat', sender: 1 }, [1, 3]],
  ['equality on the primary key', { id: 4 }, [4]],
  ['equality with null finds absent values', { messageId: null }, [6]],
  ['in', { sender: { in: [2, 3] } }, [2, 6]],
  ['in on a unique column', { messageId: { in: [1001, 1005, 9999] } }, [1, 5]],
  ['like contains, any case', { content: { like: '%world%' } }, [1, 5, 7]],
  ['like starts with', { content: { like: 'hello%' } }, [1, 2]],
  ['like ends with', { content: { like: '%hello' } }, [3]],
  ['like without wildcard', { content: { like: 'BYE' } }, [6]],
  ['not equal', { type: { '!=': 'chat' } }, [4, 5, 7]],
  ['greater than', { timestamp: { '>': 500 } }, [6, 7]],
  ['less than', { timestamp: { '<': 200 } }, [1]],
  ['closed range', { timestamp: { '>=': 200, '<=': 400 } }, [2, 3, 4]],
  ['range on the primary key', { id: { '>': 5 } }, [6, 7]],
  ['mixed operators', { type: 'chat', content: { like: '%hello%' }, timestamp: { '<=': 200 } }, [1, 2]],
  ['or member: either column', { messageId: 1003, or: { id: 6 } }, [3, 6]],
  ['or member alone: any condition', { or: { sender: 50, receiver: 3 } }, [3, 4, 5]],
  ['list: AND of elements', [{ type: 'chat' }, { unread: 1 }], [1, 3, 6]],
  ['list: or-only element is ORed, its conditions ANDed', [{ type: 'system' }, { or: { type: 'group', extra: 2 } }], [4, 7]],
  [
    'nested list: one conversation in both directions',
    [{ type: 'chat' }, [{ sender: 1, receiver: 2 }, { or: { sender: 2, receiver: 1 } }]],
    [1, 2],
  ],
  ['nested list: parenthesised OR', [{ unread: 1 }, [{ type: 'group' }, { or: { type: 'system' } }]], [4, 7]],
  [
    'conversation page with an id bound',
    [{ type: 'chat' }, [{ sender: 1, receiver: 2 }, { or: { sender: 2, receiver: 1 } }], { id: { '<': 2 } }],
    [1],
  ],
  ['group conversation by prefix', [{ type: 'group', sender: 50 }, { id: { '<': 5 } }], [4]],
]

describe('filters', () => {
  it.each(cases)('%s', async (_name, where, ids) => {
    await freshDatabase()
    await MessageService.insert(messages)
    const rows = await MessageService.getTable(where)
    expect(rows.map((r) => r.id)).toEqual(ids)
    expect(await MessageService.getTotals(where)).toBe(ids.length)
  })

  it('rejects an unknown operator', async () => {
    await freshDatabase()
    await expect(MessageService.getTable({ content: { contains: 'x' } as never })).rejects.toThrow(/contains/)
  })

  it('finds rows missing a column of a compound index', async () => {
    await freshDatabase()
    // Rows without `type` are not in the [targetId+type] index; the filter must still find them.
    await DisturbService.insert([{ targetId: 5 }, { targetId: 5, type: 1 }, { targetId: 6, type: 1 }])
    expect((await DisturbService.getTable({ targetId: 5 })).length).toBe(2)
    expect((await DisturbService.getTable({ targetId: 5, type: 1 })).length).toBe(1)
  })
})

describe('index use', () => {
  const lookups = (table: keyof typeof TABLES, where: Where) =>
    planFor(TABLES[table], compileWhere(where))?.lookups.map((l) => l.index) ?? null

  it.each<[string, keyof typeof TABLES, Where, string[] | null]>([
    [
      'one-to-one conversation',
      'Messages',
      [{ type: 'chat' }, [{ sender: 1, receiver: 2 }, { or: { sender: 2, receiver: 1 } }], { id: { '<': 40 } }],
      ['[type+sender+receiver]', '[type+sender+receiver]'],
    ],
    ['group conversation', 'Messages', [{ type: 'group', sender: 50 }, { id: { '<': 40 } }], ['[type+sender+receiver]']],
    ['message by server id', 'Messages', { messageId: 5 }, ['messageId']],
    ['message by local or server id', 'Messages', { id: 5, or: { messageId: 5 } }, ['id', 'messageId']],
    ['unread of one kind', 'Messages', { type: 'chat', unread: 1, receiver: 1 }, ['[type+unread]']],
    ['conversations of a user', 'Replys', { receiver: 1 }, ['receiver']],
    ['conversation by key', 'Replys', { type: 'chat', sender: 2, receiver: 1 }, ['[type+sender]']],
    ['members of a group', 'Members', { groupId: 7 }, ['[groupId+uid]']],
    ['text search scans', 'Messages', { content: { like: '%x%' } }, null],
    ['an unindexed alternative scans', 'Messages', { or: { content: 'x', messageId: 2 } }, null],
  ])('%s', (_name, table, where, expected) => {
    expect(lookups(table, where)).toEqual(expected)
  })
})
