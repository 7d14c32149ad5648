// The favorites on the service: the whole list, removing one and forwarding one as a message.
import type { Row } from '@/db'
import { forwardRecord, type PickedItem } from '@/messaging/composer'
import { currentViewer, type MessageRecord } from '@/messaging/model'
import { deleteNote, noteList } from '@/net/api/notes'
import { toast } from '@/shell/feedback'
import { toFavorite, type Favorite } from './categories'

/** The whole list; empty unless the service answers 200. */
export async function fetchFavorites(): Promise<Favorite[]> {
  const answer = await noteList()
  if (Number(answer.code) !== 200 || !Array.isArray(answer.data)) return []
  return answer.data.map(toFavorite).filter((f): f is Favorite => f !== null)
}

export async function removeFavorite(favorite: Favorite): Promise<boolean> {
  const answer = await deleteNote(favorite.id)
  if (Number(answer.code) !== 200) return false
  toast('error', '已取消收藏')
  return true
}

/** Sent as the message it was kept from; the favorite names no author of its own. */
export function forwardFavorite(favorite: Favorite, targets: readonly PickedItem[]): Promise<number> {
  const record: Row = { format: Number(favorite.format), content: favorite.content }
  const viewer = currentViewer()
  return forwardRecord(record, targets, { id: viewer.id, name: viewer.name })
}

/** The favorite as a received chat record, for the chat's own views; no own preview applies. */
export function asMessage(favorite: Favorite): MessageRecord {
  return {
    messageId: 0,
    isLocal: 0,
    appendixId: -1,
    type: 'chat',
    action: '0',
    callTime: '',
    name: '',
    alias: '',
    quote: '',
    age: 0,
    ageBegineTime: 0,
    format: Number(favorite.format),
    sender: 0,
    receiver: 0,
    extra: 0,
    title: '',
    content: favorite.content,
    unread: 0,
    readCount: 0,
    loading: 0,
    fail: 0,
    timestamp: favorite.timestamp,
    createtime: favorite.timestamp,
  }
}
