// A signed-in user with a fresh local database, for the tests of this folder.
import Dexie from 'dexie'
import { closeDatabase, getDatabase } from '@/db'
import { freshDatabase } from '@/db/database.testing'
import { store } from '@/shell/store'

export const ME = 1

/** Signs in as ME over an empty database, even when ME's database was open already. */
export async function signIn(user: Record<string, unknown> = {}): Promise<void> {
  store.commit('user/SET_USER', { id: ME, name: '我', telephone: '', ...user })
  await closeDatabase()
  await Dexie.delete(getDatabase(ME).name)
  await freshDatabase(ME)
}
