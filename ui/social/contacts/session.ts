// The signed-in user as this feature reads it.
import { ownUserId } from '@/db'
import { store } from '@/shell/store'

export function me(): number {
  return ownUserId()
}

export function myName(): string {
  return store.state.user.user?.name ?? ''
}

export function myTelephone(): string {
  return String(store.state.user.user?.telephone ?? '')
}
