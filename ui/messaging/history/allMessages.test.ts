import 'fake-indexeddb/auto'
import { describe, expect, it } from 'vitest'
import { ChatappendixService, MessageService } from '@/db'
import { record, signedIn } from '@/messaging/conversations/conversations.testing'
import { GetAllMessageList } from './allMessages'

const PEER = 7
const GROUP = 30

async function seed(me: number) {
  const [appendix] = await ChatappendixService.insert([{ uuid: 'u1', content: '{"local":"blob:1"}' }])
  await MessageService.insert([
    record({ id: 1, type: 'chat', action: '0', sender: PEER, receiver: me, format: 0, content: '你好', timestamp: 10 }),
    record({
      id: 2,
      type: 'chat',
      action: '0',
      sender: me,
      receiver: PEER,
      format: 1,
      content: '{"image":"a.png"}',
      timestamp: 30,
      appendixId: appendix.id,
    }),
    record({ id: 3, type: 'chat', action: '0', sender: me, receiver: PEER, format: 0, content: '你好呀', timestamp: 20 }),
    // Same time as record 3: the larger id comes first.
    record({
      id: 4,
      type: 'chat',
      action: '0',
      sender: PEER,
      receiver: me,
      format: 6,
      content: '{"title":"文章","url":"https://a.example/你好"}',
      timestamp: 20,
    }),
    record({ id: 5, type: 'chat', action: '0', sender: PEER + 1, receiver: me, format: 0, content: '你好', timestamp: 40 }),
    record({ id: 6, type: 'group', action: '3', sender: GROUP, receiver: me, extra: PEER, format: 0, content: '你好', timestamp: 50 }),
    record({ id: 7, type: 'system', action: '2', sender: 0, receiver: me, format: 0, content: '系统 你好', timestamp: 60 }),
  ])
  return appendix
}

describe('GetAllMessageList', () => {
  it.each([
    ['one-to-one, both directions, newest first', PEER, '0', undefined, undefined, [2, 4, 3, 1]],
    ['only one format', PEER, '0', 0, undefined, [3, 1]],
    ['a keyword, also inside JSON content', PEER, '0', undefined, '你好', [4, 3, 1]],
    ['format and keyword together', PEER, '0', 6, 'example', [4]],
    ['a group by its id', GROUP, '3', undefined, undefined, [6]],
    ['the system conversation', 0, '2', undefined, '你好', [7]],
    ['a conversation with nothing stored', 99, '0', undefined, undefined, []],
  ])('%s', async (_name, peer, action, format, keyword, expected) => {
    const { me } = await signedIn()
    await seed(me)
    const rows = await GetAllMessageList(peer, action, format, keyword)
    expect(rows.map((r) => r.id)).toEqual(expected)
  })

  it('each record carries its appendix content', async () => {
    const { me } = await signedIn()
    const appendix = await seed(me)
    const [image] = await GetAllMessageList(PEER, '0', 1)
    expect(image).toMatchObject({ id: 2, appendixId: appendix.id, Chatappendixscontent: '{"local":"blob:1"}' })
  })
})
