// Subscribed sticker packs and their stickers, kept in the local tables.
import { EmoticonItemService, EmoticonService, type Row } from '@/db'
import { siteinfo } from '@/shell/siteinfo'

export interface EmoticonPack {
  id: number
  name?: string
  description?: string
  type?: number
  state?: number
  [field: string]: unknown
}

export interface EmoticonItem {
  id: number
  emoticonId: number
  name: string
  type: number
}

/** The content of a sticker message (format 15). */
export interface StickerContent {
  id: number
  itemId: number
  name: string
  type: number
}

export async function emoticonNet(): Promise<EmoticonPack[]> {
  return (await EmoticonService.getTable()) as EmoticonPack[]
}

export async function emoticonItemNet(packId: number | string): Promise<EmoticonItem[]> {
  return (await EmoticonItemService.getTable({ emoticonId: Number(packId) })) as unknown as EmoticonItem[]
}

/** Stores a pack from the mall as a subscribed one (its sticker list is stored on its own). */
export async function subscribeToemoticon(pack: EmoticonPack): Promise<void> {
  const row: Row = { ...pack, id: Number(pack.id), type: Number(pack.type ?? 0), remove: 0 }
  delete row.itemList
  await EmoticonService.insert([row])
}

export async function insertEmoticonItem(items: readonly Row[]): Promise<void> {
  const rows = items.map((item) => ({
    ...item,
    id: Number(item.id),
    emoticonId: Number(item.emoticonId),
    type: Number(item.type ?? 0),
  }))
  await EmoticonItemService.insert(rows)
}

export const stickerUrl = (itemId: number | string) => `${siteinfo.baseUrl}${siteinfo.emoticon}${itemId}`
export const packIconUrl = (packId: number | string) => `${siteinfo.baseUrl}${siteinfo.emoticonLogo}${packId}`
export const mallPictureUrl = (packId: number | string) => `${siteinfo.baseUrl}${siteinfo.emoticon}${packId}`
