// The generic accessors every table offers.
import Dexie, { type Table } from 'dexie'
import { announce } from './changes'
import { database, table } from './connection'
import { compileWhere, evaluate, type Where } from './filter'
import { candidates } from './plan'
import { indexName, tableDef, type TableDef, type TableName } from './schema'
import { applyChanges, changesProblem, InvalidRowError, rowProblem, storableRow, type Row } from './validate'

export type { Row } from './validate'
export type { Where, Condition, Ops } from './filter'

type IndexKey = string | number

export interface OrderBy {
  by: string
  type?: 'asc' | 'desc'
}

export type Order = OrderBy | readonly OrderBy[]

function compareValues(a: unknown, b: unknown): number {
  // Absent values sort after present ones.
  if (a == null || b == null) return a == null ? (b == null ? 0 : 1) : -1
  if (typeof a !== typeof b) return typeof a === 'number' ? -1 : 1
  return (a as number) < (b as number) ? -1 : (a as number) > (b as number) ? 1 : 0
}

export function sortRows<T extends Row>(rows: T[], order: Order): T[] {
  const keys = Array.isArray(order) ? (order as readonly OrderBy[]) : [order as OrderBy]
  return rows.sort((x, y) => {
    for (const { by, type } of keys) {
      const c = compareValues(x[by], y[by])
      if (c !== 0) return type === 'desc' ? -c : c
    }
    return 0
  })
}

/** Rows of `name` matching `where`, in primary-key order unless `order` is given. */
export async function select(name: TableName, where?: Where, order?: Order): Promise<Row[]> {
  const expr = compileWhere(where)
  const rows = (await candidates(table(name), tableDef(name), expr)).filter((row) => evaluate(expr, row))
  return order ? sortRows(rows, order) : rows
}

/** Key of a row in a unique index, or null when the row is not in that index. */
function uniqueKey(row: Row, columns: readonly string[]): string | null {
  const values = columns.map((c) => row[c])
  const indexed = values.every((v) => typeof v === 'string' || (typeof v === 'number' && !Number.isNaN(v)))
  return indexed ? JSON.stringify(values) : null
}

/**
 * New rows (no key of their own) that no unique index refuses, found with one
 * read per index; the rest are duplicates of stored rows or of earlier rows.
 */
async function withoutDuplicates(store: Table<Row, IndexKey>, def: TableDef, rows: Row[]): Promise<Row[]> {
  let accepted = rows
  for (const columns of Object.values(def.unique)) {
    const keys = accepted.map((row) => uniqueKey(row, columns))
    const probe = accepted.filter((_, i) => keys[i] !== null).map((row) => columns.map((c) => row[c] as IndexKey))
    const stored = probe.length
      ? await store
          .where(indexName(columns))
          .anyOf(columns.length === 1 ? probe.map((v) => v[0]) : probe)
          .toArray()
      : []
    const taken = new Set(stored.map((row) => uniqueKey(row, columns)))
    accepted = accepted.filter((_, i) => {
      const key = keys[i]
      if (key === null) return true
      if (taken.has(key)) return false
      taken.add(key)
      return true
    })
  }
  return accepted
}

/** Every row written on its own: a row the store refuses is left out. */
function putEach(store: Table<Row, IndexKey>, def: TableDef, rows: Row[]): Promise<(Row | null)[]> {
  return Promise.all(
    rows.map((row) =>
      store.put(row).then(
        (key): Row | null => ({ ...row, [def.primaryKey]: key }),
        () => null,
      ),
    ),
  )
}

/** Writes each valid row on its own terms: invalid rows and rows the store refuses are skipped. */
export async function insertRows(name: TableName, rows: readonly Row[]): Promise<Row[]> {
  const def = tableDef(name)
  const valid = rows.filter((row) => rowProblem(def, row) === null).map((row) => storableRow(def, row))
  if (valid.length === 0) return []
  const store = table(name)
  const eachOnItsOwn = async () => stored(name, keep(await database().transaction('rw', store, () => putEach(store, def, valid))))
  if (!valid.every((row) => row[def.primaryKey] === undefined)) return eachOnItsOwn()
  let added: Row[]
  try {
    // New rows only: leave out the duplicates first, then one bulk write.
    added = await database().transaction('rw', store, async () => {
      const accepted = await withoutDuplicates(store, def, valid)
      const keys = await store.bulkAdd(accepted, { allKeys: true })
      return accepted.map((row, i): Row => ({ ...row, [def.primaryKey]: keys[i] }))
    })
  } catch (error) {
    // The store refused some row after all: the bulk write was rolled back, so write one by one.
    if (error instanceof Dexie.BulkError) return eachOnItsOwn()
    throw error
  }
  return stored(name, added)
}

function stored(name: TableName, rows: Row[]): Row[] {
  if (rows.length > 0) announce(name, { kind: 'put', rows })
  return rows
}

function keep(rows: (Row | null)[]): Row[] {
  return rows.filter((row): row is Row => row !== null)
}

/** Writes all rows in one transaction; the first invalid or refused row fails the whole write. */
export async function insertAll(name: TableName, rows: readonly Row[]): Promise<void> {
  const def = tableDef(name)
  for (const row of rows) {
    const problem = rowProblem(def, row)
    if (problem) throw new InvalidRowError(name, problem)
  }
  if (rows.length === 0) return
  const store = table(name)
  const storable = rows.map((row) => storableRow(def, row))
  const keys = await database().transaction('rw', store, () => store.bulkPut(storable, { allKeys: true }))
  stored(
    name,
    storable.map((row, i): Row => ({ ...row, [def.primaryKey]: keys[i] })),
  )
}

async function updateRows(name: TableName, where: Where, changes: Row): Promise<number> {
  const def = tableDef(name)
  const problem = changesProblem(def, changes)
  if (problem) throw new InvalidRowError(name, problem)
  const store = table(name)
  const updated = await database().transaction('rw', store, async () => {
    const rows = (await select(name, where)).map((row) => applyChanges(row, changes))
    if (rows.length > 0) await store.bulkPut(rows)
    return rows
  })
  return stored(name, updated).length
}

async function deleteRows(name: TableName, where: Where): Promise<number> {
  const def = tableDef(name)
  const store = table(name)
  const keys = await database().transaction('rw', store, async () => {
    const rows = await select(name, where)
    const found = rows.map((row) => row[def.primaryKey] as number)
    await store.bulkDelete(found)
    return found
  })
  if (keys.length > 0) announce(name, { kind: 'deleted', keys })
  return keys.length
}

async function clearRows(name: TableName): Promise<void> {
  await table(name).clear()
  announce(name, { kind: 'cleared' })
}

export class BaseTable {
  constructor(readonly tableName: TableName) {}

  /** All rows, filtered when `where` is given. */
  getTable(where?: Where): Promise<Row[]> {
    return select(this.tableName, where)
  }

  getColumns(where?: Where, order?: Order): Promise<Row[]> {
    return select(this.tableName, where, order)
  }

  async getTotals(where?: Where): Promise<number> {
    return (await select(this.tableName, where)).length
  }

  /** Insert or replace by primary key; returns the rows stored, with their keys. */
  insert(rows: readonly Row[]): Promise<Row[]> {
    return insertRows(this.tableName, rows)
  }

  clearTable(name: TableName = this.tableName): Promise<void> {
    return clearRows(name)
  }

  delDataById(id: number): Promise<number> {
    return deleteRows(this.tableName, { id })
  }

  delDataByIds(where: Where): Promise<number> {
    return deleteRows(this.tableName, where)
  }

  /** Updates one row; a value {"+": n} (or "-", "*", "/") combines with the stored value. */
  editData(id: number, changes: Row): Promise<number> {
    return updateRows(this.tableName, { id }, changes)
  }

  editDatas(where: Where, changes: Row): Promise<number> {
    return updateRows(this.tableName, where, changes)
  }
}

/** Access to any table by name, used to load whole lists at once. */
export const InitializeTable = {
  insert(rows: readonly Row[], name: TableName): Promise<void> {
    return insertAll(name, rows)
  },
  clearTable(name: TableName): Promise<void> {
    return clearRows(name)
  },
  getTable(name: TableName, where?: Where): Promise<Row[]> {
    return select(name, where)
  },
}
