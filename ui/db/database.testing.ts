// Opens a fresh user database for a test and removes it afterwards.
import 'fake-indexeddb/auto'
import Dexie from 'dexie'
import { afterEach } from 'vitest'
import { closeDatabase, initUserStore } from './connection'
import { getDatabase } from './schema'

let next = 1000
const opened: string[] = []

export async function freshDatabase(userId = next++): Promise<number> {
  opened.push(getDatabase(userId).name)
  await initUserStore(userId)
  return userId
}

afterEach(async () => {
  await closeDatabase()
  for (const name of opened.splice(0)) {
    await Dexie.delete(name)
    await Dexie.delete(`${name}_search`)
    localStorage.removeItem(`${name}_search_dirty`)
  }
})
