// The record a card shows: my own, the stored user, else the service's profile.
import type { Row } from '@/db'
import { getUser } from '@/net/api/account'
import { store } from '@/shell/store'
import { findUser } from '../friendBook'
import { me } from '../session'

/** Null when nobody has that id (the service said why, through the request's error toast). */
export async function cardUser(id: number): Promise<Row | null> {
  if (id === me()) return { ...store.state.user.user }
  const stored = await findUser(id)
  if (stored.id !== undefined) return stored
  const answer = await getUser(id)
  return answer.code === 200 && answer.data ? { ...answer.data } : null
}
