// Jumping from a search match to that record in its conversation.
import type { Row } from '@/db'
import { entryLocation } from '@/messaging/conversations'
import { bus } from '@/shell/bus'
import { store } from '@/shell/store'

export interface ShownRoute {
  name?: unknown
  query: Record<string, unknown>
}

export interface Navigator {
  push(to: ReturnType<typeof entryLocation>): unknown
}

/**
 * Stores the record as the one to show; the chat page already showing the conversation
 * reloads around it, otherwise the conversation opens and takes it from the store.
 */
export function jumpToRecord(entry: Row, record: Row, route: ShownRoute, router: Navigator): void {
  const target = entryLocation(entry)
  const showId = Number(record.id)
  store.commit('user/SET_SHOWID', String(showId))
  const shown =
    route.name === target.name && String(route.query.id) === target.query.id && String(route.query.action) === target.query.action
  if (shown) bus.emit('initeData', { chatid: target.query.id, showId })
  else void router.push(target)
}
