import 'fake-indexeddb/auto'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { MessageService, UserService } from '@/db'
import type { PushMessage } from '@/net/push/frame'
import { handleEvent, handleMessage } from '@/push/handlers'
import { bus } from '@/shell/bus'
import { registerConversationUpdater, type StoredMessage } from './conversationHook'
import { installMessageModel } from './index'
import { storeClientRecord } from './incoming'
import { buildCallRecord, buildNotice, spanName, storeNotice } from './notices'
import { getMsg } from './records'
import { ME, signIn } from './session.testing'

let announced: unknown[] = []
let attached: StoredMessage[] = []
const removals: (() => void)[] = []
const onUpdate = (payload: unknown) => announced.push(payload)

beforeEach(async () => {
  await signIn()
  await UserService.insert([{ id: 7, name: '小七', disturb: 0 }])
  announced = []
  attached = []
  bus.on('updateMessageList', onUpdate)
  removals.push(installMessageModel(), registerConversationUpdater({ afterMessageStored: (stored) => void attached.push(stored) }))
})

afterEach(() => {
  bus.off('updateMessageList', onUpdate)
  removals.splice(0).forEach((remove) => remove())
})

const push = (fields: Partial<PushMessage> & Record<string, unknown>): PushMessage => ({
  id: 1,
  action: '0',
  content: 'hello',
  sender: '7',
  receiver: String(ME),
  extra: '',
  title: '',
  format: '0',
  timestamp: 5000,
  ...fields,
})

describe('handleMessage', () => {
  it('stores, attaches to the conversation, then announces the local id', async () => {
    await handleMessage(push({ id: 11 }))
    const [row] = await MessageService.getTable({ messageId: 11 })
    expect(row).toMatchObject({ sender: 7, name: '小七', content: 'hello', unread: 1 })
    expect(attached).toEqual([
      { message: expect.objectContaining({ id: 11 }), record: expect.objectContaining({ messageId: 11 }), localId: row.id },
    ])
    expect(announced).toEqual([{ id: row.id, chatid: 7 }])
  })

  it('attaches a duplicate delivery again but neither stores nor announces it', async () => {
    await handleMessage(push({ id: 12 }))
    await handleMessage(push({ id: 12, content: 'again' }))
    expect(await MessageService.getTotals({ messageId: 12 })).toBe(1)
    expect(attached.map((s) => s.localId)).toEqual([expect.any(Number), null])
    expect(announced).toHaveLength(1)
  })

  it('announces my copy from another device to the peer', async () => {
    await handleMessage(push({ id: 13, action: '109', sender: String(ME), extra: '7' }))
    expect(announced).toEqual([{ id: expect.any(Number), chatid: 7 }])
    expect(attached[0].message).toMatchObject({ action: '109', sender: String(ME), extra: '7' })
  })

  it('a cite stored ahead of the message it cites is quoted, and announced again, once that one arrives', async () => {
    await handleMessage(push({ id: 31, content: '回复', title: '{"qt":30}' }))
    const [cite] = await MessageService.getTable({ messageId: 31 })
    expect(cite.quote).toBe('')
    await handleMessage(push({ id: 30, content: '原文' }))
    const [cited] = await MessageService.getTable({ messageId: 30 })
    expect(JSON.parse(String((await getMsg(31))?.quote))).toMatchObject({ messageId: 30, content: '原文' })
    expect(announced).toEqual([
      { id: cite.id, chatid: 7 },
      { id: cited.id, chatid: 7 },
      { id: cite.id, chatid: 7 },
    ])
  })

  it('takes the burn time from the title', async () => {
    await handleMessage(push({ id: 14, title: '{"age":30}' }))
    expect(await getMsg(14)).toMatchObject({ age: 30, ageBegineTime: 0 })
  })

  it.each<[string, string, string | number | undefined, string | null]>([
    ['an unanswered voice call', '900', 0, '{"text":"未接电话","type":"voice"}'],
    ['an unanswered video call', '901', '0', '{"text":"未接电话","type":"video"}'],
    ['an answered call', '900', 1, null],
    ['a call without state', '901', undefined, null],
  ])('turns %s into a missed-call record or leaves it', async (_case, action, state, content) => {
    await handleMessage(push({ id: 15, action, state, content: '{"sdp":"x"}', format: '9' }))
    const stored = await getMsg(15)
    if (content === null) expect(stored).toMatchObject({ content: '{"sdp":"x"}', format: 9 })
    else expect(stored).toMatchObject({ action, type: 'chat', content, format: 0, sender: 7 })
  })

  it('stores offline call requests only when they were not answered', async () => {
    await handleEvent(push({ id: 16, action: '900', state: 0 }))
    await handleEvent(push({ id: 17, action: '901', state: 1 }))
    expect((await MessageService.getTable()).map((r) => r.messageId)).toEqual([16])
  })
})

describe('recall events', () => {
  it.each([
    ['101', '0', '7'],
    ['310', '3', '500'],
  ])('%s turns the message into a recall note and announces it for a reset', async (recall, action, sender) => {
    await handleMessage(push({ id: 21, action, sender, extra: '7', content: 'oops' }))
    announced = []
    await handleEvent(push({ id: 22, action: recall, sender, content: '21' }))
    expect(await getMsg(21)).toMatchObject({ action: recall, content: '撤回了一条消息', backMsg: 'oops', backFormat: 0, format: 0 })
    expect(announced).toEqual([{ id: 21, chatid: Number(sender), reset: 2 }])
  })
})

describe('records written by the client', () => {
  it('stores a call record as mine when I ended the call, attached and announced', async () => {
    const call = buildCallRecord({
      action: '905',
      text: '通话结束',
      type: 'voice',
      peerId: 7,
      meId: ME,
      byMe: true,
      callTime: '00:42',
      time: 9000,
    })
    const { localId } = await storeClientRecord(call, 1)
    expect(await getMsg(localId!)).toMatchObject({
      messageId: 9000,
      action: '905',
      sender: ME,
      receiver: 7,
      name: '我',
      isLocal: 1,
      unread: 0,
      loading: 0,
      callTime: '00:42',
      timestamp: 9000,
      content: '{"text":"通话结束","type":"voice"}',
    })
    expect(attached).toHaveLength(1)
    expect(announced).toEqual([{ id: localId, chatid: 7 }])
  })

  it('keeps the duration only for hang-ups and files a peer-ended call under the peer', async () => {
    const call = buildCallRecord({ action: '903', text: '对方已拒绝', type: 'video', peerId: 7, meId: ME, byMe: false, callTime: '00:42' })
    expect(call).toMatchObject({ sender: 7, receiver: ME, callTime: '' })
  })

  it('stores a group notice with an escaped highlighted name, without touching the conversation', async () => {
    const notice = buildNotice({
      action: '304',
      sender: 500,
      receiver: ME,
      extra: ME,
      content: '我将群名称修改为 ' + spanName('<b>新</b>'),
      actorName: '我',
      time: 7000,
    })
    const { localId } = await storeNotice(notice, 1)
    expect(await getMsg(localId!)).toMatchObject({
      messageId: 7000,
      isLocal: 1,
      type: 'group',
      action: '304',
      extra: ME,
      title: '{"name":"我"}',
      content: '我将群名称修改为 <span class="text-blue padding-lr-sm">&lt;b&gt;新&lt;/b&gt;</span>',
    })
    expect(attached).toEqual([])
    expect(announced).toEqual([{ id: localId, chatid: 500 }])
  })
})
