import 'fake-indexeddb/auto'
import { describe, expect, it } from 'vitest'
import { DisturbService, GroupService, MessageService, ReplyService, UserService } from '@/db'
import { store } from '@/shell/store'
import { isReply } from './replys'
import { record, signedIn, viewing } from './conversations.testing'

const PEER = 7
const GROUP = 50

async function seedPeople() {
  await UserService.insert([{ id: PEER, name: '李四', alias: '老李', motto: '在路上', disturb: 0 }])
  await GroupService.insert([{ id: GROUP, uid: PEER, name: '项目组', disturb: 0, notice: '周会', state: 0 }])
}

/** Stores the raw message as the model does, then attaches it as the model's hook does. */
async function arrive(raw: Record<string, unknown>, me: number) {
  const group = ['3', '4', '320'].includes(String(raw.action))
  const stored = {
    messageId: raw.id,
    action: raw.action === '320' ? '3' : raw.action === '109' ? '0' : raw.action,
    type: group ? 'group' : raw.action === '2' ? 'system' : 'chat',
    sender: Number(raw.action === '109' ? me : raw.sender),
    receiver: Number(raw.action === '109' ? raw.extra : raw.receiver),
    extra: raw.action === '320' ? me : raw.extra === undefined ? -1 : Number(raw.extra),
    unread: 1,
    timestamp: raw.timestamp,
  }
  await MessageService.insert([record(stored)])
  await isReply(raw, raw.sender, me)
}

const entries = async () => ReplyService.getTable()

describe('a first message creates its entry', () => {
  it.each([
    [
      'one-to-one, not viewed',
      {},
      { action: '0', sender: PEER },
      { sender: PEER, action: '0', name: '李四', alias: '老李', motto: '在路上', badge: 1 },
      1,
    ],
    [
      'one-to-one while its chat page is shown',
      { id: String(PEER), action: '0' },
      { action: '0', sender: PEER },
      { sender: PEER, badge: 0 },
      -1,
    ],
    [
      'copy of my own send from another device',
      {},
      { action: '109', sender: 'ME', extra: PEER },
      { sender: PEER, action: '0', badge: 0 },
      -1,
    ],
    [
      'group message mentioning me',
      {},
      { action: '3', sender: GROUP, extra: PEER, content: '@张三 看一下' },
      {
        sender: GROUP,
        action: '3',
        name: '项目组',
        notice: '周会',
        uid: PEER,
        badge: 1,
        symbols: JSON.stringify([{ action: '3', extra: PEER, isClick: 0, isT: 1, sender: '3' }]),
      },
      1,
    ],
    [
      'group message to everybody',
      {},
      { action: '3', sender: GROUP, extra: PEER, content: 'hi', title: '{"atAll":"atAll"}' },
      { badge: 1, symbols: expect.stringContaining(`"extra":${PEER}`) },
      1,
    ],
    [
      'my own group message from another device',
      {},
      { action: '320', sender: GROUP, content: '@张三' },
      { sender: GROUP, badge: 0, symbols: '[]' },
      -1,
    ],
    ['system notice', {}, { action: '2', sender: 0 }, { sender: 0, action: '2', name: '系统通知', disturb: 0, badge: 1 }, 1],
    ['call record', {}, { action: '905', sender: PEER }, { sender: PEER, badge: 0 }, -1],
  ])('%s', async (_, route, fields, expected, chatNumber) => {
    const { me } = await signedIn()
    await seedPeople()
    viewing(route)
    // Totals are recounted only when the new entry gets a badge.
    store.commit('user/SET_CHATNUMBER', -1)
    const raw = { id: 900, receiver: me, timestamp: 1000, ...fields }
    if (raw.sender === 'ME') raw.sender = me
    await arrive(raw, me)
    const [entry] = await entries()
    expect(entry).toMatchObject({
      receiver: me,
      messageId: 900,
      top: 0,
      remove: 0,
      show: 0,
      updatetime: 1000,
      createtime: 1000,
      ...expected,
    })
    expect(store.state.user.chatNumber).toBe(chatNumber)
  })

  it('a system entry starts silenced when system notifications are', async () => {
    const { me } = await signedIn()
    await DisturbService.insert([{ targetId: 0, type: 3 }])
    await arrive({ id: 1, action: '2', sender: 0, receiver: me, timestamp: 5 }, me)
    expect((await entries())[0]).toMatchObject({ disturb: 1, badge: 1 })
    expect(store.state.user.chatNumber).toBe(0)
  })
})

describe('later messages update the entry', () => {
  it('recounts the badge from the stored unread records and moves the entry to the newest message', async () => {
    const { me } = await signedIn()
    await seedPeople()
    for (const [id, time] of [
      [1, 10],
      [2, 20],
      [3, 30],
    ])
      await arrive({ id, action: '0', sender: PEER, receiver: me, timestamp: time }, me)
    expect((await entries())[0]).toMatchObject({ badge: 3, messageId: 3, updatetime: 30, createtime: 10 })
    expect(store.state.user.chatNumber).toBe(3)
  })

  it('a message handled after a newer one counts but keeps the entry on the newer', async () => {
    const { me } = await signedIn()
    await seedPeople()
    for (const [id, time] of [
      [1, 10],
      [3, 30],
      [2, 20],
    ])
      await arrive({ id, action: '0', sender: PEER, receiver: me, timestamp: time }, me)
    expect((await entries())[0]).toMatchObject({ badge: 3, messageId: 3, updatetime: 30 })
  })

  it('leaves the badge alone while the conversation is shown', async () => {
    const { me } = await signedIn()
    await arrive({ id: 1, action: '0', sender: PEER, receiver: me, timestamp: 10 }, me)
    viewing({ id: String(PEER), action: '0' })
    await arrive({ id: 2, action: '0', sender: PEER, receiver: me, timestamp: 20 }, me)
    expect((await entries())[0]).toMatchObject({ badge: 1, messageId: 2 })
  })

  it('a robot message in the open group adds no badge, in another group it does', async () => {
    const { me } = await signedIn()
    await arrive({ id: 1, action: '3', sender: GROUP, extra: PEER, receiver: me, timestamp: 10 }, me)
    await ReplyService.editDatas({ sender: GROUP }, { badge: 0 })
    await MessageService.editDatas({ messageId: 1 }, { unread: 0 })
    viewing({ id: String(GROUP), action: '3' })
    await arrive({ id: 2, action: '4', sender: GROUP, extra: 99, receiver: me, timestamp: 20 }, me)
    expect((await entries())[0]).toMatchObject({ badge: 0, messageId: 2 })
    viewing({ id: '1', action: '0' })
    await arrive({ id: 3, action: '4', sender: GROUP, extra: 99, receiver: me, timestamp: 30 }, me)
    expect((await entries())[0]).toMatchObject({ badge: 2 })
  })

  it('adds one mention marker per author and revives a removed entry', async () => {
    const { me } = await signedIn()
    await arrive({ id: 1, action: '3', sender: GROUP, extra: PEER, receiver: me, timestamp: 10, content: '@张三' }, me)
    await ReplyService.editDatas({ sender: GROUP }, { remove: 1 })
    await arrive({ id: 2, action: '3', sender: GROUP, extra: PEER, receiver: me, timestamp: 20, content: '@张三 again' }, me)
    await arrive({ id: 3, action: '3', sender: GROUP, extra: 8, receiver: me, timestamp: 30, title: '{"atAll":"atAll"}' }, me)
    const [entry] = await entries()
    expect(entry.remove).toBe(0)
    expect(JSON.parse(entry.symbols as string).map((m: { extra: number }) => m.extra)).toEqual([PEER, 8])
  })

  it('my own message neither counts nor marks', async () => {
    const { me } = await signedIn()
    await arrive({ id: 1, action: '3', sender: GROUP, extra: PEER, receiver: me, timestamp: 10 }, me)
    await arrive({ id: 2, action: '3', sender: GROUP, extra: me, receiver: me, timestamp: 20, content: '@张三' }, me)
    expect((await entries())[0]).toMatchObject({ badge: 1, symbols: '[]', messageId: 2 })
  })
})

describe('messages handled concurrently', () => {
  it("the entry keeps the newest message's time and preview whichever write comes last", async () => {
    const { me } = await signedIn()
    await seedPeople()
    await arrive({ id: 1, action: '0', sender: PEER, receiver: me, timestamp: 10 }, me)
    await MessageService.insert(
      [29, 30].map((t) => record({ messageId: t, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: t })),
    )
    await Promise.all([
      isReply({ id: 30, action: '0', sender: PEER, receiver: me, timestamp: 30 }, PEER, me),
      isReply({ id: 29, action: '0', sender: PEER, receiver: me, timestamp: 29 }, PEER, me),
    ])
    const [entry] = await entries()
    expect([entry.messageId, entry.updatetime, entry.badge]).toEqual([30, 30, 3])
  })

  it('the first messages of a new conversation arriving together: one entry, on the newest, counting all', async () => {
    const { me } = await signedIn()
    await seedPeople()
    await MessageService.insert(
      [1, 2, 3].map((t) => record({ messageId: t, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: t })),
    )
    await Promise.all([1, 2, 3].map((t) => isReply({ id: t, action: '0', sender: PEER, receiver: me, timestamp: t }, PEER, me)))
    const all = await entries()
    expect(all).toHaveLength(1)
    expect([all[0].messageId, all[0].updatetime, all[0].badge]).toEqual([3, 3, 3])
  })
})
