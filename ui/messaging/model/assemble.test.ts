import 'fake-indexeddb/auto'
import { beforeEach, describe, expect, it } from 'vitest'
import { MemberService, MessageService, OfficialService, UserService } from '@/db'
import { assembleMessage } from './assemble'
import { getMessageNameAlias } from './names'
import { ME, signIn } from './session.testing'
import type { MessageRecord, RawMessage } from './types'

beforeEach(async () => {
  await signIn()
  await UserService.insert([
    { id: 7, name: '小七', alias: '老七', disturb: 0 },
    { id: 8, name: '小八', disturb: 0 },
  ])
  await MemberService.insert([
    { name: '八', uid: 8, groupId: 500, alias: '群里的八', remove: 0 },
    { name: '九', uid: 9, groupId: 500, alias: '群里的九', remove: 0 },
    { name: '七', uid: 7, groupId: 500, alias: '群里的七', remove: 0 },
  ])
  await OfficialService.insert([{ id: 300, account: 'acc', name: '服务号', disturb: 0 }])
})

const incoming = (fields: RawMessage): RawMessage => ({
  id: '9001',
  action: '0',
  sender: '7',
  receiver: String(ME),
  extra: '',
  title: '',
  format: '0',
  content: 'hi',
  timestamp: 1000,
  ...fields,
})

describe('assembleMessage', () => {
  it('normalises an incoming one-to-one message', async () => {
    expect(await assembleMessage(incoming({ uuid: 'u1' }))).toEqual<MessageRecord>({
      messageId: 9001,
      isLocal: 0,
      uuid: 'u1',
      type: 'chat',
      action: '0',
      sender: 7,
      receiver: ME,
      extra: -1,
      name: '小七',
      alias: '老七',
      title: '',
      callTime: '',
      content: 'hi',
      format: 0,
      quote: '',
      unread: 1,
      loading: 1,
      fail: 0,
      readCount: 0,
      appendixId: -1,
      ageBegineTime: 0,
      age: 0,
      timestamp: 1000,
      createtime: 1000,
    })
  })

  it.each<[string, RawMessage, Partial<MessageRecord>]>([
    ['createTime when timestamp is missing', { timestamp: undefined, createTime: '2500' }, { timestamp: 2500, createtime: 2500 }],
    ['timestamp wins over createTime', { timestamp: 3000, createTime: 2500 }, { timestamp: 3000, createtime: 3000 }],
    [
      'given flags are kept',
      { unread: 0, loading: 0, fail: 1, isLocal: 1, appendixId: 4, age: 30, callTime: '01:00' },
      { unread: 0, loading: 0, fail: 1, isLocal: 1, appendixId: 4, age: 30, callTime: '01:00' },
    ],
    ['an author missing locally has no name', { sender: '99' }, { name: '', alias: '' }],
    ['my own message is named after me', { sender: String(ME), receiver: '7' }, { name: '我', alias: '' }],
    ['a system notice', { action: '2', sender: '0' }, { type: 'system', name: '系统', sender: 0 }],
    ['a call record', { action: '905', content: '{"text":"通话结束","type":"voice"}' }, { type: 'chat', action: '905', name: '小七' }],
  ])('%s', async (_case, fields, expected) => {
    expect(await assembleMessage(incoming(fields))).toMatchObject(expected)
  })

  it.each<[string, RawMessage, Partial<MessageRecord>]>([
    ['the title name, the user alias first', { extra: '7' }, { name: '标题名', alias: '老七', extra: 7 }],
    ['the member alias when the user has none', { extra: '8' }, { name: '标题名', alias: '群里的八' }],
    ['the member alias of a stranger', { extra: '9' }, { alias: '群里的九' }],
    ['no alias for an unknown author', { extra: '10' }, { alias: '' }],
    ['a robot message', { action: '4', extra: '77' }, { type: 'group', alias: '', extra: 77 }],
    ['my own group message', { extra: String(ME) }, { name: '标题名', alias: '' }],
  ])('names a group message: %s', async (_case, fields, expected) => {
    const raw = incoming({ action: '3', sender: '500', title: '{"name":"标题名","at":[]}', ...fields })
    expect(await assembleMessage(raw)).toMatchObject({ type: 'group', sender: 500, ...expected })
  })

  it('names an official message by the account, or by its author for own records', async () => {
    const raw = incoming({ action: '200', sender: '300' })
    expect(await assembleMessage(raw, 0)).toMatchObject({ type: 'official', name: '服务号' })
    expect(await assembleMessage({ ...raw, sender: ME, receiver: 300 }, 1)).toMatchObject({ type: 'official', name: '我' })
  })

  it('files my one-to-one copy from another device under the peer', async () => {
    const record = await assembleMessage(incoming({ action: '109', sender: String(ME), receiver: String(ME), extra: '7' }))
    expect(record).toMatchObject({ action: '0', type: 'chat', sender: ME, receiver: 7, extra: ME, loading: 0, name: '我' })
  })

  it('puts my group copy from another device on my side', async () => {
    const raw = incoming({ action: '320', sender: '500', receiver: String(ME), extra: '', title: '{"name":"我在群里"}' })
    expect(await assembleMessage(raw)).toMatchObject({
      action: '3',
      type: 'group',
      sender: 500,
      receiver: 500,
      extra: ME,
      loading: 0,
      name: '我在群里',
    })
  })

  it('quotes the cited record by server id or local id, and nothing when it is not stored', async () => {
    const cited = await assembleMessage(incoming({ id: 42, content: 'cited' }))
    const [stored] = await MessageService.insert([cited])
    const byServerId = await assembleMessage(incoming({ title: '{"qt":42}' }))
    expect(JSON.parse(byServerId.quote)).toEqual(stored)
    const byLocalId = await assembleMessage(incoming({ title: JSON.stringify({ qt: String(stored.id) }) }))
    expect(JSON.parse(byLocalId.quote)).toEqual(stored)
    expect((await assembleMessage(incoming({ title: '{"qt":4242}' }))).quote).toBe('')
  })

  it('prefers the cited messageId over a local id of the same number', async () => {
    const [first] = await MessageService.insert([await assembleMessage(incoming({ id: 900, content: 'local id 1' }))])
    const [cited] = await MessageService.insert([await assembleMessage(incoming({ id: first.id as number, content: 'server id 1' }))])
    expect(JSON.parse((await assembleMessage(incoming({ title: JSON.stringify({ qt: first.id }) }))).quote)).toEqual(cited)
  })

  it('gives the parsed title with the names', async () => {
    expect(await getMessageNameAlias(incoming({ title: '{"name":"x","at":[1]}', action: '3', sender: '500' }), 0)).toEqual({
      name: 'x',
      alias: '',
      titleObj: { name: 'x', at: [1] },
    })
    expect((await getMessageNameAlias(incoming({ title: 'not json' }), 0)).titleObj).toEqual({})
  })
})
