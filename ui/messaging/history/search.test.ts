import 'fake-indexeddb/auto'
import { describe, expect, it } from 'vitest'
import { MessageService, type Row } from '@/db'
import { record, signedIn } from '@/messaging/conversations/conversations.testing'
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
