// The signed-in user and the conversation the chat page shows, as this feature reads them.
import { ownUserId } from '@/db'
import { store } from '@/shell/store'
import type { RouteQuery } from './viewed'

export function me(): number {
  return ownUserId()
}

export function myName(): string {
  return store.state.user.user?.name ?? ''
}

export function currentRoute(): RouteQuery {
  return store.state.user.routePath
}
