import { describe, expect, it } from 'vitest'
import { asHistoryMessage } from './recentHistory'

const ME = '1'
const PEER = '2'
const GROUP = '50'

// Records as "/message/lookup/recent" lists them (one-to-one: sender is the author; groups: extra is).
describe('history records as the push channel would have delivered them', () => {
  it.each<[string, Record<string, unknown>, object | null]>([
    [
      'my one-to-one send: the copy "109" to the peer',
      { id: 11, action: '0', sender: ME, receiver: PEER, extra: ME, createTime: 5 },
      { id: 11, action: '109', sender: ME, receiver: PEER, extra: PEER, unread: 0, timestamp: 5 },
    ],
    [
      "the peer's message to me, already read",
      { id: 12, action: '0', sender: PEER, receiver: ME, extra: PEER },
      { id: 12, action: '0', sender: PEER, receiver: ME, extra: '', unread: 0 },
    ],
    [
      'my group send: the copy "320"',
      { id: 13, action: '3', sender: GROUP, receiver: ME, extra: ME },
      { id: 13, action: '320', sender: GROUP, receiver: ME, extra: ME, unread: 0 },
    ],
    [
      "a member's group message",
      { id: 14, action: '3', sender: GROUP, receiver: ME, extra: PEER },
      { id: 14, action: '3', sender: GROUP, receiver: ME, extra: PEER, unread: 0 },
    ],
    [
      'a robot answer in a group',
      { id: 15, action: '4', sender: GROUP, receiver: ME, extra: '900' },
      { id: 15, action: '4', sender: GROUP, extra: '900', unread: 0 },
    ],
    ['a recalled message', { id: 16, action: '0', sender: PEER, receiver: ME, revoked: 1 }, null],
  ])('%s', (_case, record, expected) => {
    const message = asHistoryMessage({ content: 'x', title: '{}', format: 0, ...record } as never, ME)
    if (expected === null) expect(message).toBeNull()
    else expect(message).toMatchObject(expected)
  })
})
