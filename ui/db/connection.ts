// The page's one connection to the signed-in user's database.
import Dexie, { type Table } from 'dexie'
import { listenToOtherWindows } from './changes'
import { DATABASE_VERSION, dexieStores, getDatabase, type TableName } from './schema'
import type { Row } from './validate'

interface Connection {
  db: Dexie
  userId: number
  opening: Promise<void>
  stopListening: () => void
}

let current: Connection | null = null
const closedListeners = new Set<() => void>()
// Callers that came before the database was opened, resumed once it is.
const waiting: (() => void)[] = []

/** Opens (and on first use creates) the user's database; every table access waits for it. */
export async function initUserStore(userId: number | string): Promise<void> {
  if (current && String(current.userId) === String(userId)) return current.opening
  await closeDatabase()
  const descriptor = getDatabase(userId)
  // Commits need not wait for the disk flush: a closed, reloaded or crashed page keeps them;
  // only an OS crash may lose the last writes, whose messages the service's history still
  // holds, and every write stays cheap.
  const db = new Dexie(descriptor.name, { chromeTransactionDurability: 'relaxed' })
  // Dexie multiplies its version by 10 for IndexedDB; this keeps the stored version at 1.
  db.version(DATABASE_VERSION / 10).stores(dexieStores())
  const connection: Connection = {
    db,
    userId: Number(userId),
    opening: Promise.resolve(),
    stopListening: listenToOtherWindows(descriptor.name),
  }
  connection.opening = db.open().then(
    () => {
      if (current === connection) for (const resume of waiting.splice(0)) resume()
    },
    (cause: unknown) => {
      connection.stopListening()
      if (current === connection) current = null
      throw new Error(`本地数据库 ${descriptor.name} 打开失败`, { cause })
    },
  )
  current = connection
  return connection.opening
}

export const openDatabase = initUserStore

/** Ends the connection (sign-out); the user's data stays. */
export async function closeDatabase(): Promise<void> {
  const connection = current
  current = null
  if (!connection) return
  connection.stopListening()
  connection.db.close()
  for (const listener of closedListeners) listener()
}

/** Runs `listener` whenever the user's database is closed (sign-out, another user's sign-in). */
export function onDatabaseClosed(listener: () => void): () => void {
  closedListeners.add(listener)
  return () => closedListeners.delete(listener)
}

function open(): Connection {
  if (!current || !current.db.isOpen()) throw new Error('本地数据库尚未打开')
  return current
}

export function database(): Dexie {
  return open().db
}

export function table(name: TableName): Table<Row, string | number> {
  return open().db.table(name)
}

/** The id of the user whose database is open. */
export function ownUserId(): number {
  return open().userId
}

/** Resolves once a database is open: at once when one is, else when the next opening succeeds. */
export function databaseOpened(): Promise<void> {
  if (isDatabaseOpen()) return Promise.resolve()
  return new Promise((resume) => waiting.push(resume))
}

export function isDatabaseOpen(): boolean {
  return current !== null && current.db.isOpen()
}
