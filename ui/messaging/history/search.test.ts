import 'fake-indexeddb/auto'
import Dexie from 'dexie'
import { describe, expect, it } from 'vitest'
import { closeDatabase, getDatabase, initUserStore, MessageService, whenSearchIndexSettled, type Row } from '@/db'
import { record, signedIn } from '@/messaging/conversations/conversations.testing'
import { updateRecall } from '@/messaging/model'
import { hitRecords, searchConversations, searchEachConversation, type ConversationHits } from './search'

const entry = (sender: number, action: string, type: string): Row => ({ sender, action, type, name: `会话${sender}` })

/** Conversations of every kind, and records that belong to none of them or tempt a wrong one. */
async function seed(me: number) {
  const rows: Row[] = [
    record({ id: 1, type: 'chat', action: '0', sender: 7, receiver: me, content: '周五开会', timestamp: 5 }),
    record({ id: 2, type: 'chat', action: '0', sender: me, receiver: 7, content: '开会地点？', timestamp: 6 }),
    record({
      id: 3,
      type: 'chat',
      action: '0',
      sender: me,
      receiver: 7,
      format: 6,
      content: '{"title":"议程","url":"https://k.example/开会"}',
      timestamp: 6,
    }),
    record({ id: 4, type: 'chat', action: '0', sender: 8, receiver: me, content: 'no match here', timestamp: 7 }),
    record({ id: 5, type: 'group', action: '3', sender: 30, receiver: me, extra: 7, content: '大家开会了', timestamp: 1 }),
    record({ id: 6, type: 'group', action: '4', sender: 30, receiver: me, extra: 2, content: '机器人：开会提醒', timestamp: 9 }),
    record({ id: 7, type: 'system', action: '2', sender: 0, receiver: me, content: '系统开会通知', timestamp: 3 }),
    record({ id: 8, type: 'official', action: '200', sender: 50, receiver: me, content: '公众号：开会指南', timestamp: 2 }),
    // Official record of the same peer id as a one-to-one conversation: only the official one holds it.
    record({ id: 9, type: 'official', action: '200', sender: 7, receiver: me, content: '开会（号）', timestamp: 4 }),
    // Neither end is me: no conversation selects it.
    record({ id: 10, type: 'chat', action: '0', sender: 7, receiver: 8, content: '开会', timestamp: 8 }),
    // A note to myself.
    record({ id: 11, type: 'chat', action: '0', sender: me, receiver: me, content: '记得开会', timestamp: 2 }),
    // Upper case: the query layer compares without case.
    record({ id: 12, type: 'chat', action: '0', sender: 8, receiver: me, content: 'MEETING', timestamp: 3 }),
  ]
  await MessageService.insert(rows)
  return [
    entry(8, '0', 'chat'),
    entry(30, '3', 'group'),
    entry(7, '0', 'chat'),
    entry(0, '2', 'system'),
    entry(50, '200', 'official'),
    entry(7, '200', 'official'),
    entry(me, '0', 'chat'),
    entry(99, '0', 'chat'),
  ]
}

const shape = (hits: ConversationHits[]) => hits.map((h) => [`${h.entry.type}:${h.entry.sender}`, h.ids])

describe('local search over every conversation', () => {
  it.each([['开会'], ['meeting'], ['k.example'], ['不存在']])(
    'one pass gives the answer of one query per conversation: %s',
    async (query) => {
      const { me } = await signedIn()
      const entries = await seed(me)
      const expected = await searchEachConversation(entries, query)
      expect(shape(await searchConversations(entries, query))).toEqual(shape(expected))
    },
  )

  it('keeps list order and orders each conversation newest first', async () => {
    const { me } = await signedIn()
    const entries = await seed(me)
    expect(shape(await searchConversations(entries, '开会'))).toEqual([
      ['group:30', [6, 5]],
      ['chat:7', [3, 2, 1]],
      ['system:0', [7]],
      ['official:50', [8]],
      ['official:7', [9]],
      [`chat:${me}`, [11]],
    ])
  })

  it('follows the writes made after the first search', async () => {
    const { me } = await signedIn()
    const entries = await seed(me)
    await searchConversations(entries, '开会')
    await MessageService.insert([
      record({ id: 20, type: 'chat', action: '0', sender: 8, receiver: me, content: '改到周六开会', timestamp: 10 }),
    ])
    await MessageService.delDataByIds({ id: 6 })
    await MessageService.editData(1, { content: '周五见' })
    const found = await searchConversations(entries, '开会')
    expect(shape(found)).toEqual(shape(await searchEachConversation(entries, '开会')))
    expect(shape(found).slice(0, 3)).toEqual([
      ['chat:8', [20]],
      ['group:30', [5]],
      ['chat:7', [3, 2]],
    ])
  })

  it("a conversation's matches are read with their appendix, newest first", async () => {
    const { me } = await signedIn()
    const entries = await seed(me)
    const seven = (await searchConversations(entries, '开会')).find((h) => h.entry.type === 'chat' && h.entry.sender === 7)
    const records = await hitRecords(seven!)
    expect(records.map((r) => [r.id, r.format])).toEqual([
      [3, 6],
      [2, 0],
      [1, 0],
    ])
    expect(records[0]).toHaveProperty('Chatappendixscontent')
  })
})

/** Records of every content shape the search meets: CJK, Latin, JSON-bearing formats, symbols, pairs of units. */
async function seedShapes(me: number) {
  const at = (id: number, fields: Row) => record({ id, type: 'chat', action: '0', sender: 7, receiver: me, timestamp: 100 + id, ...fields })
  await MessageService.insert([
    at(21, { messageId: 5021, content: '明天下午三点开会，记得带上周报' }),
    at(22, { messageId: 5022, sender: me, receiver: 8, content: '消息 99 已读' }),
    at(23, { messageId: 5023, content: 'Meeting moved: see MEETING notes' }),
    at(24, { messageId: 5024, format: 4, content: '{"fileName":"季度报告.pdf","size":2048}' }),
    at(25, { messageId: 5025, type: 'group', action: '3', sender: 30, extra: 8, content: '好的[微笑]😀' }),
    at(26, { messageId: 5026, content: '100% 完成 a_b' }),
    at(27, { messageId: 5027, content: 'a' }),
    at(28, { messageId: 5028, content: '' }),
    at(29, { messageId: 5029, timestamp: null, content: '没有时间的开会记录' }),
    at(30, { messageId: 5030, content: 'İstanbul 会' }),
  ])
}

const QUERIES = [
  '开会',
  '周报',
  '会',
  'Meeting',
  'MEETING',
  'k.example',
  '消息 99',
  '"url":"https',
  '季度报告.pdf',
  '[微笑]',
  '😀',
  '%',
  '_',
  'a',
  'i̇s',
  '撤回',
  '一段比任何一条记录都长的查询文字，没有哪条记录会包含它',
  '',
]

/** A second window of the same user: writes straight to the shared database and tells the others a table changed. */
async function writeFromAnotherWindow(me: number, rows: Row[]) {
  const { name } = getDatabase(me)
  const other = new Dexie(name)
  await other.open()
  await other.table('Messages').bulkAdd(rows)
  other.close()
  const channel = new BroadcastChannel(`lumo-db-changes:${name}`)
  channel.postMessage('Messages')
  channel.close()
}

const STATES: [string, (me: number) => Promise<void>][] = [
  ['as first built', async () => undefined],
  [
    'after a delete, a recall and edits',
    async () => {
      await MessageService.delDataByIds({ id: 6 })
      await updateRecall(5021, '310')
      await MessageService.editData(1, { content: '周五见' })
      await MessageService.editData(23, { content: 'nothing here' })
    },
  ],
  [
    'with records added after the build',
    async (me) => {
      await MessageService.insert([
        record({ id: 40, type: 'chat', action: '0', sender: 8, receiver: me, content: '改到周六开会 😀', timestamp: 50 }),
      ])
    },
  ],
  [
    "with another window's records",
    async (me) => {
      await writeFromAnotherWindow(me, [
        record({ id: 41, type: 'chat', action: '0', sender: 7, receiver: me, content: '另一个窗口：开会 MEETING', timestamp: 60 }),
      ])
      // The other window's note arrives on its own turn.
      await new Promise((resume) => setTimeout(resume, 20))
    },
  ],
  [
    'after a page that died before its index took its writes in',
    async (me) => {
      await MessageService.insert([
        record({ id: 42, type: 'group', action: '3', sender: 30, receiver: me, content: '会后补充：开会纪要', timestamp: 70 }),
      ])
      await MessageService.delDataByIds({ id: 11 })
      await MessageService.editData(12, { content: '改过的周报' })
      await updateRecall(5025, '310')
      // Signing out drops what the index had not yet written, as a crash would.
      await closeDatabase()
      await initUserStore(me)
    },
  ],
]

describe('the search index answers as one query per conversation', () => {
  it.each(STATES)('%s', async (_, change) => {
    const { me } = await signedIn()
    const entries = await seed(me)
    await seedShapes(me)
    await searchConversations(entries, '开会')
    await change(me)
    for (const query of QUERIES) {
      expect(shape(await searchConversations(entries, query)), query).toEqual(shape(await searchEachConversation(entries, query)))
    }
  })

  it('on random records, edits and queries', async () => {
    let seed32 = 20251215
    const random = () => {
      // mulberry32: a small seeded generator, so a failure can be replayed.
      seed32 = (seed32 + 0x6d2b79f5) | 0
      let t = Math.imul(seed32 ^ (seed32 >>> 15), 1 | seed32)
      t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296
    }
    const pick = <T>(items: readonly T[]): T => items[Math.floor(random() * items.length)]
    const UNITS = ['a', 'B', 'c', '会', '开', '😀', '%', '_', ' ', '"', '{', 'İ', 'é', 'Σ']
    const text = (max: number) => Array.from({ length: Math.floor(random() * (max + 1)) }, () => pick(UNITS)).join('')
    const { me } = await signedIn()
    const ends: Row[] = [
      { type: 'chat', action: '0', sender: 7, receiver: me },
      { type: 'chat', action: '0', sender: me, receiver: 7 },
      { type: 'chat', action: '0', sender: me, receiver: me },
      { type: 'chat', action: '0', sender: 7, receiver: 8 },
      { type: 'group', action: '3', sender: 30, receiver: me },
      { type: 'system', action: '2', sender: 0, receiver: me },
      { type: 'official', action: '200', sender: 7, receiver: me },
    ]
    const rows = Array.from({ length: 300 }, (_, i) =>
      record({ id: i + 1, ...pick(ends), content: text(12), timestamp: random() < 0.1 ? null : Math.floor(random() * 20) }),
    )
    await MessageService.insert(rows)
    const entries = [
      entry(7, '0', 'chat'),
      entry(me, '0', 'chat'),
      entry(30, '3', 'group'),
      entry(0, '2', 'system'),
      entry(7, '200', 'official'),
    ]
    await searchConversations(entries, 'a')
    for (let i = 0; i < 40; i++) await MessageService.editData(1 + Math.floor(random() * 300), { content: text(12) })
    for (let i = 0; i < 15; i++) await MessageService.delDataById(1 + Math.floor(random() * 300))
    const queries = Array.from({ length: 200 }, () => {
      if (random() < 0.5) return text(4)
      const content = String(pick(rows).content)
      const from = Math.floor(random() * content.length)
      return content.slice(from, from + 1 + Math.floor(random() * 4))
    })
    for (const query of queries) {
      expect(shape(await searchConversations(entries, query)), query).toEqual(shape(await searchEachConversation(entries, query)))
    }
  })
})

describe('the search index over many flushes', () => {
  it("merges a pair's many segments once looked up, leaving out what no longer counts", async () => {
    const { me } = await signedIn()
    const entries = [entry(7, '0', 'chat')]
    for (let i = 1; i <= 70; i++) {
      await MessageService.insert([
        record({ id: i, type: 'chat', action: '0', sender: 7, receiver: me, content: `第${i}次开会`, timestamp: i }),
      ])
      await whenSearchIndexSettled()
    }
    for (let id = 1; id <= 10; id++) await MessageService.editData(id, { content: `第${id}次不见` })
    await MessageService.delDataByIds({ id: { in: [20, 21, 22] } })
    const segments = async () => {
      const index = new Dexie(`${getDatabase(me).name}_search`)
      await index.open()
      const rows = await index.table('grams').where(':id').between(['开会', Dexie.minKey], ['开会', Dexie.maxKey]).toArray()
      index.close()
      return rows.map((segment: { ids: Uint32Array }) => segment.ids.length)
    }
    expect((await segments()).length).toBeGreaterThan(64)
    const expected = shape(await searchEachConversation(entries, '开会'))
    expect(shape(await searchConversations(entries, '开会'))).toEqual(expected)
    await new Promise((resume) => setTimeout(resume, 0))
    await whenSearchIndexSettled()
    expect(await segments()).toEqual([57])
    expect(shape(await searchConversations(entries, '开会'))).toEqual(expected)
    expect(expected[0][1]).toHaveLength(57)
  })
})
