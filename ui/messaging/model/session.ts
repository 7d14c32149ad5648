// The signed-in user as the message helpers need it.
import { store } from '@/shell/store'

export interface Viewer {
  id: number
  name: string
  /** User id → my alias for that user. */
  aliasMap: Record<string, string>
}

export function currentViewer(): Viewer {
  const user = store.state.user.user
  return {
    id: user ? Number(user.id) : NaN,
    name: user?.name ?? '',
    aliasMap: store.state.user.aliasMap,
  }
}

export function currentUser(): Record<string, unknown> | null {
  return store.state.user.user
}
