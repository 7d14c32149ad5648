// Which conversation a stored record lands in.
import 'fake-indexeddb/auto'
import { afterEach, expect, it } from 'vitest'
import { ReplyService, UserService } from '@/db'
import { storeClientRecord, type RawMessage } from '@/messaging/model'
import { registerConversationUpdates } from './conversationUpdater'
import { signedIn } from './conversations.testing'

const FRIEND = 7

let removeUpdater: (() => void) | null = null
afterEach(() => removeUpdater?.())

it.each<[string, (me: number) => RawMessage, number]>([
  ['a message I received: the sender', (me) => ({ id: 1, action: '0', sender: FRIEND, receiver: me, content: '你好' }), FRIEND],
  [
    'a notice I wrote to a new friend: the receiver',
    (me) => ({ id: 2, action: '106', sender: me, receiver: FRIEND, content: '你已添加了李四' }),
    FRIEND,
  ],
])('%s', async (_name, raw, peer) => {
  const { me } = await signedIn()
  await UserService.insert([{ id: FRIEND, name: '李四', disturb: 0 }])
  removeUpdater = registerConversationUpdates()
  const message = raw(me)
  await storeClientRecord({ ...message, extra: '', title: '', format: 0, timestamp: 5 }, message.sender === me ? 1 : 0)
  const entries = await ReplyService.getTable()
  expect(entries.map((e) => [e.sender, e.receiver, e.type])).toEqual([[peer, me, 'chat']])
})
