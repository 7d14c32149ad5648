// Looking a user up: what this device stores, else what the service tells.
import type { Row } from '@/db'
import { getUser } from '@/net/api/account'
import { findUser } from './friendBook'

/** The service's profile of a user; null when it has none for me. */
export async function fetchUser(id: number): Promise<Row | null> {
  const answer = await getUser(id)
  return answer.code === 200 && answer.data ? { ...answer.data } : null
}

/** The stored user with their membership, else the service's profile; null when neither knows them. */
export async function knownUser(id: number): Promise<Row | null> {
  const stored = await findUser(id)
  return stored.id !== undefined ? stored : fetchUser(id)
}
