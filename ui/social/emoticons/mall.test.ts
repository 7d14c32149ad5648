import { beforeEach, describe, expect, it, vi } from 'vitest'
import { freshDatabase } from '@/db/database.testing'
import type { ApiResponse } from '@/net/types'
import { bus } from '@/shell/bus'
import { createMall, type MallApi } from './mall'
import { emoticonItemNet, emoticonNet } from './packs'

const toasts = vi.hoisted(() => [] as [string, string][])
vi.mock('@/shell/feedback', () => ({ toast: (kind: string, message: string) => toasts.push([kind, message]) }))

const PACK = { id: 7, name: '兔子', description: '一只兔子', type: 0, state: 1, subscribed: 0, itemList: [{ id: 70 }] }
const STICKERS = [
  { id: 71, emoticonId: 7, name: '跳', type: 0 },
  { id: 72, emoticonId: 7, name: '睡', type: 0 },
]

const ok = <T>(data: T): ApiResponse<T> => ({ code: 200, message: '', data })

function fakeApi(overrides: Partial<MallApi> = {}) {
  const calls: string[] = []
  const api: MallApi = {
    subscribe: async (id) => {
      calls.push(`subscribe ${id}`)
      return ok(null)
    },
    items: async (id) => {
      calls.push(`items ${id}`)
      return ok(STICKERS)
    },
    ...overrides,
  }
  return { api, calls }
}

describe('sticker mall', () => {
  let refreshed = 0
  beforeEach(async () => {
    await freshDatabase()
    toasts.length = 0
    refreshed = 0
    bus.on('refreshEmotion', () => refreshed++)
    return () => bus.all.delete('refreshEmotion')
  })

  it('subscribes once, stores the pack and its stickers, then announces it', async () => {
    const { api, calls } = fakeApi()
    const mall = createMall([], api)
    const [first, second] = await Promise.all([mall.subscribe(PACK), mall.subscribe(PACK)])
    expect([first, second]).toEqual([true, false])
    expect(await mall.subscribe(PACK)).toBe(false)
    expect(calls).toEqual(['subscribe 7', 'items 7'])
    expect(toasts).toEqual([['success', '订阅成功']])
    expect(refreshed).toBe(1)
    expect(mall.isSubscribed(PACK)).toBe(true)
    expect(await emoticonNet()).toEqual([{ id: 7, name: '兔子', description: '一只兔子', type: 0, state: 1, subscribed: 0, remove: 0 }])
    expect(await emoticonItemNet(7)).toEqual(STICKERS)
  })

  it('does nothing for a pack that is already stored locally', async () => {
    const { api, calls } = fakeApi()
    const mall = createMall(['7'], api)
    expect(mall.isSubscribed(PACK)).toBe(true)
    expect(await mall.subscribe(PACK)).toBe(false)
    expect(calls).toEqual([])
    expect(refreshed).toBe(0)
  })

  it.each([
    ['an answer with an error code', async () => ({ code: 500, message: '表情包不存在', data: null }), [['error', '表情包不存在']]],
    ['a failed request', async () => Promise.reject(new Error('网络错误')), []],
  ])('changes nothing locally after %s, and a later click tries again', async (_name, subscribe, shown) => {
    let failing = true
    const { api, calls } = fakeApi()
    const succeed = api.subscribe
    api.subscribe = (id) => (failing ? subscribe() : succeed(id))
    const mall = createMall([], api)
    expect(await mall.subscribe(PACK)).toBe(false)
    expect(toasts).toEqual(shown)
    expect(await emoticonNet()).toEqual([])
    expect(refreshed).toBe(0)
    expect(mall.isSubscribed(PACK)).toBe(false)

    failing = false
    expect(await mall.subscribe(PACK)).toBe(true)
    expect(calls).toEqual(['subscribe 7', 'items 7'])
  })

  it('keeps the subscription when the sticker list cannot be read', async () => {
    const { api } = fakeApi({ items: async () => ({ code: 404, message: '表情包不存在', data: [] }) })
    const mall = createMall([], api)
    expect(await mall.subscribe(PACK)).toBe(true)
    expect((await emoticonNet()).map((p) => p.id)).toEqual([7])
    expect(await emoticonItemNet(7)).toEqual([])
    expect(refreshed).toBe(1)
  })
})
