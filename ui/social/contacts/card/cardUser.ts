// The record a card shows: my own, the stored user, else the service's profile.
import type { Row } from '@/db'
import { store } from '@/shell/store'
import { me } from '../session'
import { knownUser } from '../users'

/** Null when nobody has that id (the service said why, through the request's error toast). */
export async function cardUser(id: number): Promise<Row | null> {
  if (id === me()) return { ...store.state.user.user }
  return knownUser(id)
}
