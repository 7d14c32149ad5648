import { afterEach, expect, it } from 'vitest'
import { freshDatabase } from './database.testing'
import { store } from '@/shell/store'
import { registerBadgeTotals, updateReply } from './replyList'
import { MessageService, ReplyService } from './services'

let removeTotals: (() => void) | null = null
afterEach(() => removeTotals?.())

it('commits the own conversations, pinned first, after recounting the totals', async () => {
  const me = await freshDatabase()
  const message = { action: '0', name: 'peer', format: 0, receiver: me, content: 'c', type: 'chat' }
  await MessageService.insert([
    { ...message, messageId: 1, sender: 2, timestamp: 10 },
    { ...message, messageId: 2, sender: 3, timestamp: 20 },
  ])
  await ReplyService.insert([
    { sender: 2, receiver: me, type: 'chat', action: '0', messageId: 1, top: 1, updatetime: 10 },
    { sender: 3, receiver: me, type: 'chat', action: '0', messageId: 2, top: 0, updatetime: 20 },
    { sender: 4, receiver: me + 1, type: 'chat', action: '0', top: 1, updatetime: 30 },
  ])
  const order: string[] = []
  removeTotals = registerBadgeTotals(() => {
    order.push(`totals with ${store.state.user.replyList.length} rows committed`)
  })
  const rows = await updateReply()
  expect(order).toEqual(['totals with 0 rows committed'])
  expect(rows.map((r) => r.sender)).toEqual([2, 3])
  expect(store.state.user.replyList).toEqual(rows)
  expect(store.state.user.replyList[0]).not.toBe(rows[0])
})
