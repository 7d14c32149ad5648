// Subscribing to sticker packs from the mall. A pack is subscribed once: clicks
// on a subscribed pack, or on one whose request is still under way, do nothing.
import { reactive } from 'vue'
import { emoticonItems, subscribeEmoticon } from '@/net/api/emoticons'
import type { ApiResponse } from '@/net/types'
import { bus } from '@/shell/bus'
import { toast } from '@/shell/feedback'
import { insertEmoticonItem, subscribeToemoticon, type EmoticonPack } from './packs'

export interface MallApi {
  subscribe(packId: number): Promise<ApiResponse<unknown>>
  items(packId: number): Promise<ApiResponse<Record<string, unknown>[]>>
}

const restApi: MallApi = { subscribe: subscribeEmoticon, items: emoticonItems }

export interface Mall {
  readonly subscribed: Set<number>
  readonly pending: Set<number>
  isSubscribed(pack: EmoticonPack): boolean
  /** True when this click subscribed the pack. */
  subscribe(pack: EmoticonPack): Promise<boolean>
}

export function createMall(localPackIds: Iterable<number | string>, api: MallApi = restApi): Mall {
  const subscribed = reactive(new Set([...localPackIds].map(Number)))
  const pending = reactive(new Set<number>())

  async function storeStickers(id: number): Promise<void> {
    try {
      const answer = await api.items(id)
      if (Number(answer.code) === 200 && Array.isArray(answer.data)) await insertEmoticonItem(answer.data)
    } catch (e) {
      // The pack stays without stickers until the next full data load.
      console.error('表情列表获取失败', id, e)
    }
  }

  async function subscribe(pack: EmoticonPack): Promise<boolean> {
    const id = Number(pack.id)
    if (subscribed.has(id) || pending.has(id)) return false
    pending.add(id)
    try {
      const answer = await api.subscribe(id)
      if (Number(answer.code) !== 200) {
        toast('error', answer.message || '订阅失败')
        return false
      }
    } catch {
      // The REST client has shown the error already.
      return false
    } finally {
      pending.delete(id)
    }
    toast('success', '订阅成功')
    subscribed.add(id)
    await subscribeToemoticon(pack)
    await storeStickers(id)
    bus.emit('refreshEmotion')
    return true
  }

  return { subscribed, pending, isSubscribed: (pack) => subscribed.has(Number(pack.id)), subscribe }
}
