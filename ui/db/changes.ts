// Writes of the query layer, announced once they have committed, so that in-memory
// copies of table rows stay exact. Other windows of the same user share the database;
// they only learn that a table changed.
import type { TableName } from './schema'
import type { Row } from './validate'

export type TableChange =
  /** The rows as stored now. */
  | { kind: 'put'; rows: readonly Row[] }
  | { kind: 'deleted'; keys: readonly unknown[] }
  | { kind: 'cleared' }
  /** Another window wrote to the table. */
  | { kind: 'unknown' }

type Listener = (table: TableName, change: TableChange) => void

const listeners = new Set<Listener>()
let channel: BroadcastChannel | null = null

export function onTableChange(listener: Listener): () => void {
  listeners.add(listener)
  return () => listeners.delete(listener)
}

function emit(table: TableName, change: TableChange): void {
  for (const listener of listeners) listener(table, change)
}

export function announce(table: TableName, change: TableChange): void {
  emit(table, change)
  channel?.postMessage(table)
}

/** Hears the writes of other windows to the database `name` until the returned close. */
export function listenToOtherWindows(name: string): () => void {
  if (typeof BroadcastChannel === 'undefined') return () => undefined
  const own = new BroadcastChannel(`lumo-db-changes:${name}`)
  own.onmessage = (event: MessageEvent<TableName>) => emit(event.data, { kind: 'unknown' })
  channel = own
  return () => {
    own.close()
    if (channel === own) channel = null
  }
}
