import 'fake-indexeddb/auto'
import { describe, expect, it } from 'vitest'
import { ReplyService } from '@/db'
import { bus } from '@/shell/bus'
import { applyEntryEffect } from './entryEffects'
import { signedIn } from './conversations.testing'

const GROUP = 50
const FRIEND = 7
const ACCOUNT = 30
const notice = { messageId: 77, timestamp: 500 }

const base = { badge: 2, remove: 0, state: 0, name: '旧名', messageId: 1, updatetime: 100 }
const moved = { messageId: 77, updatetime: 500 }

describe('entry effects of friend, group and account events', () => {
  it.each([
    ['107', FRIEND, 'chat', {}, { remove: 1 }, true],
    ['301', GROUP, 'group', {}, { remove: 1, badge: 3, ...moved }, false],
    ['301', GROUP, 'group', { remove: 1 }, { remove: 1, badge: 2, messageId: 1, updatetime: 100 }, false],
    ['302', GROUP, 'group', {}, { remove: 0, badge: 3, ...moved }, false],
    ['304', GROUP, 'group', {}, { name: '新名', badge: 3, ...moved }, false],
    ['305', GROUP, 'group', {}, { badge: 3, ...moved }, false],
    ['307', GROUP, 'group', {}, { badge: 3, ...moved }, false],
    ['303', GROUP, 'group', {}, { remove: 1, badge: 3, ...moved }, false],
    ['311', GROUP, 'group', {}, { badge: 2, ...moved }, false],
    ['308', GROUP, 'group', {}, { state: 1, badge: 2, messageId: 1 }, true],
    ['309', GROUP, 'group', { state: 1 }, { state: 0, badge: 2 }, true],
    ['318', GROUP, 'group', {}, { ...base }, true],
    ['203', ACCOUNT, 'official', {}, { ...base }, true],
  ])('%s on %s (%s entry %j)', async (action, target, type, stored, expected, announced) => {
    const { me } = await signedIn()
    await ReplyService.insert([{ sender: target, receiver: me, type, action: '0', ...base, ...stored }])
    const events: unknown[] = []
    const listen = (e: unknown) => events.push(e)
    bus.on('updateReply', listen)
    try {
      await applyEntryEffect({ action, target, notice, groupName: '新名' })
    } finally {
      bus.off('updateReply', listen)
    }
    expect((await ReplyService.getTable())[0]).toMatchObject(expected)
    expect(events.length).toBe(announced ? 1 : 0)
  })

  it('events for a conversation without an entry create none', async () => {
    await signedIn()
    for (const action of ['301', '302', '303', '304', '311']) await applyEntryEffect({ action, target: GROUP, notice })
    expect(await ReplyService.getTable()).toEqual([])
  })
})
