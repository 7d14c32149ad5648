import 'fake-indexeddb/auto'
import { describe, expect, it } from 'vitest'
import { MessageService, ReplyService } from '@/db'
import { bus, type BusEvent } from '@/shell/bus'
import type { PushMessage } from '@/net/push/frame'
import { markConversationRead } from './markRead'
import { claimUnread } from './readState'
import { onGroupRead, onPeerRead, onTyping } from './pushSteps'
import { record, signedIn, viewing } from './conversations.testing'

const PEER = 7
const GROUP = 50

function push(fields: Partial<PushMessage>): PushMessage {
  return { id: 1, action: '0', content: '', sender: '', receiver: '', extra: '', title: '', format: '0', timestamp: 0, ...fields }
}

function listen(event: BusEvent): unknown[] {
  const seen: unknown[] = []
  bus.on(event, (e) => seen.push(e))
  return seen
}

describe('marking a whole conversation read', () => {
  it('group: every unread record by others becomes read, the badge drops and one receipt per author goes out', async () => {
    const { me, calls } = await signedIn()
    await MessageService.insert([
      record({ messageId: 11, type: 'group', action: '3', sender: GROUP, receiver: me, extra: PEER }),
      record({ messageId: 12, type: 'group', action: '3', sender: GROUP, receiver: me, extra: 8 }),
      record({ messageId: 13, type: 'group', action: '3', sender: GROUP, receiver: me, extra: PEER }),
      record({ messageId: 14, type: 'group', action: '3', sender: GROUP, receiver: me, extra: me }),
      record({ messageId: 15, type: 'group', action: '3', sender: GROUP + 1, receiver: me, extra: PEER }),
    ])
    await ReplyService.insert([{ sender: GROUP, receiver: me, type: 'group', action: '3', badge: 3 }])
    await markConversationRead(GROUP, '3')
    const unread = (await MessageService.getTable({ unread: 1 })).map((r) => r.messageId)
    expect(unread).toEqual([14, 15])
    expect((await ReplyService.getTable())[0].badge).toBe(0)
    const receipts = calls.filter((c) => c.path.startsWith('/message/read'))
    expect(receipts).toEqual([
      expect.objectContaining({ path: '/message/read/group', body: { groupId: GROUP, content: { [PEER]: [11, 13], 8: [12] } } }),
    ])
  })

  it('one-to-one: receipt with the id list; the list menu leaves out records of other actions', async () => {
    const { me, calls } = await signedIn()
    await MessageService.insert([
      record({ messageId: 21, type: 'chat', action: '0', sender: PEER, receiver: me }),
      record({ messageId: 22, type: 'chat', action: '106', sender: PEER, receiver: me }),
    ])
    await markConversationRead(PEER, '0', true)
    expect(await MessageService.getTotals({ unread: 1 })).toBe(0)
    expect(calls.filter((c) => c.path === '/message/read').map((c) => c.body)).toEqual([{ idList: [21], uid: PEER }])
  })

  it('two windows marking the same conversation read together send each receipt once', async () => {
    const { me, calls } = await signedIn()
    await MessageService.insert(
      [51, 52, 53].map((messageId) => record({ messageId, type: 'chat', action: '0', sender: PEER, receiver: me })),
    )
    await Promise.all([markConversationRead(PEER, '0', true), markConversationRead(PEER, '0', true)])
    const receipted = calls.filter((c) => c.path === '/message/read').flatMap((c) => (c.body as { idList: number[] }).idList)
    expect(receipted.sort()).toEqual([51, 52, 53])
    expect(await MessageService.getTotals({ unread: 1 })).toBe(0)
  })

  it('a burn-after-reading record nobody has seen stays unread, without countdown or receipt', async () => {
    const { me, calls } = await signedIn()
    await MessageService.insert([
      record({ messageId: 61, type: 'chat', action: '0', sender: PEER, receiver: me }),
      record({ messageId: 62, type: 'chat', action: '0', sender: PEER, receiver: me, age: 10, ageBegineTime: 0 }),
    ])
    await ReplyService.insert([{ sender: PEER, receiver: me, type: 'chat', action: '0', badge: 2 }])
    await markConversationRead(PEER, '0', true)
    const rows = await MessageService.getTable()
    expect(rows.map((r) => [r.messageId, r.unread, Number(r.ageBegineTime) > 0])).toEqual([
      [61, 0, true],
      [62, 1, false],
    ])
    expect((await ReplyService.getTable())[0].badge).toBe(1)
    expect(calls.filter((c) => c.path === '/message/read').map((c) => c.body)).toEqual([{ idList: [61], uid: PEER }])
  })
})

describe('receipts and typing from the push channel', () => {
  it('"100" marks my messages read, starts their countdown and announces each', async () => {
    const { me } = await signedIn()
    await MessageService.insert([
      record({ messageId: 31, type: 'chat', action: '0', sender: me, receiver: PEER }),
      record({ messageId: 32, type: 'chat', action: '0', sender: me, receiver: PEER }),
      record({ messageId: 33, type: 'chat', action: '0', sender: me, receiver: PEER }),
    ])
    const seen = listen('updateMessageList')
    await onPeerRead(push({ action: '100', content: '31,33', sender: String(PEER) }))
    const rows = await MessageService.getTable()
    expect(rows.map((r) => [r.messageId, r.unread, Number(r.ageBegineTime) > 0])).toEqual([
      [31, 0, true],
      [32, 1, false],
      [33, 0, true],
    ])
    expect(seen).toEqual([
      { id: 31, chatid: PEER, reset: 2 },
      { id: 33, chatid: PEER, reset: 2 },
    ])
  })

  it('"321" counts every receipt; the countdown starts at the first', async () => {
    const { me } = await signedIn()
    await MessageService.insert([
      record({ messageId: 41, type: 'group', action: '3', sender: GROUP, receiver: me, extra: me, readCount: 0, ageBegineTime: 0 }),
    ])
    await onGroupRead(push({ action: '321', content: '41', sender: String(GROUP) }))
    const [first] = await MessageService.getTable()
    await new Promise((r) => setTimeout(r, 5))
    await onGroupRead(push({ action: '321', content: '41', sender: String(GROUP) }))
    const [second] = await MessageService.getTable()
    expect([first.readCount, second.readCount, second.unread]).toEqual([1, 2, 0])
    expect(second.ageBegineTime).toBe(first.ageBegineTime)
  })

  it('"321" counts each reader once, however often their receipt arrives, and announces the record by its local id', async () => {
    const { me } = await signedIn()
    // Local ids and server ids share no space: this record's local id is another's server id.
    await MessageService.insert([
      record({ messageId: 2, type: 'group', action: '3', sender: GROUP, receiver: me, extra: PEER }),
      record({ messageId: 1, type: 'group', action: '3', sender: GROUP, receiver: me, extra: me, readCount: 0, ageBegineTime: 0 }),
    ])
    const [other, mine] = await MessageService.getTable()
    expect(other.id).toBe(mine.messageId)
    const seen = listen('updateMessageList')
    const receipt = (reader: number) => push({ action: '321', content: '1', sender: String(GROUP), extra: String(reader) })
    // Two members' receipts handled at once, then one again.
    await Promise.all([onGroupRead(receipt(PEER)), onGroupRead(receipt(8))])
    await onGroupRead(receipt(PEER))
    const [, after] = await MessageService.getTable()
    expect([after.readCount, after.unread]).toEqual([2, 0])
    expect(seen).toEqual([
      { id: mine.id, chatid: GROUP, reset: 2 },
      { id: mine.id, chatid: GROUP, reset: 2 },
    ])
  })

  it('"108" reaches the page only while the one-to-one chat with that user is open', async () => {
    await signedIn()
    const seen = listen('entering')
    for (const route of [
      { id: String(PEER), action: '0' },
      { id: '8', action: '0' },
      { id: String(PEER), action: '3' },
    ]) {
      viewing(route)
      onTyping(push({ action: '108', sender: String(PEER) }))
    }
    expect(seen).toEqual([{ chatid: String(PEER) }])
  })
})

describe('claiming records read', () => {
  it('windows reading the same records together each get only those they marked, so each receipt goes out once', async () => {
    const { me } = await signedIn()
    const rows = await MessageService.insert(
      [21, 22, 23, 24].map((messageId) => record({ messageId, type: 'chat', action: '0', sender: PEER, receiver: me })),
    )
    const [mine, theirs] = await Promise.all([claimUnread(rows, 5), claimUnread(rows, 6)])
    expect([...mine, ...theirs].map((r) => r.messageId).sort()).toEqual([21, 22, 23, 24])
    expect(await claimUnread(rows, 7)).toEqual([])
    expect(await MessageService.getTotals({ unread: 1 })).toBe(0)
  })
})
