// Picks the index look-ups that yield every row a filter can match, so that a
// filter on an indexed column reads only those rows; the full filter is then
// applied to them. A filter no index can serve reads the whole table.
import Dexie, { type Table } from 'dexie'
import type { Expr, Test } from './filter'
import type { TableDef } from './schema'
import { indexName } from './schema'
import type { Row } from './validate'

type IndexKey = string | number

export type Lookup =
  | { index: string; anyOf: IndexKey[][] }
  | {
      index: string
      lower: IndexKey[] | null
      upper: IndexKey[] | null
      lowerOpen: boolean
      upperOpen: boolean
    }

export interface Plan {
  lookups: Lookup[]
  score: number
}

interface IndexDef {
  columns: readonly string[]
  unique: boolean
}

function indexesOf(def: TableDef): IndexDef[] {
  return [
    { columns: [def.primaryKey], unique: true },
    ...Object.values(def.unique).map((columns) => ({ columns, unique: true })),
    ...def.indexes.map((columns) => ({ columns, unique: false })),
  ]
}

function isKey(value: unknown): value is IndexKey {
  return typeof value === 'string' || (typeof value === 'number' && !Number.isNaN(value))
}

/**
 * An index covers a prefix of its columns only when every row that has the
 * prefix values is in the index, i.e. the remaining columns can never be absent.
 */
function coversPrefix(def: TableDef, index: IndexDef, prefix: number): boolean {
  return index.columns.slice(prefix).every((name) => name === def.primaryKey || def.columns.some((c) => c.name === name && c.notNull))
}

/** Rows whose leading index columns equal `values` (all columns, or a prefix of a compound index). */
function prefixLookup(index: IndexDef, values: IndexKey[]): Lookup {
  return { index: indexName(index.columns), lower: values, upper: values, lowerOpen: false, upperOpen: false }
}

type Equalities = ReadonlyMap<string, IndexKey>

function testPlan(def: TableDef, column: string, test: Test): Plan | null {
  const usable = indexesOf(def).filter((ix) => ix.columns[0] === column && coversPrefix(def, ix, 1))
  if (usable.length === 0) return null
  const index = indexName((usable.find((ix) => ix.columns.length === 1) ?? usable[0]).columns)
  switch (test.op) {
    case 'in':
      return test.values.every(isKey) ? { lookups: [{ index, anyOf: test.values.map((v) => [v]) }], score: 5 } : null
    case 'gt':
    case 'ge':
      return isKey(test.value)
        ? { lookups: [{ index, lower: [test.value], upper: null, lowerOpen: test.op === 'gt', upperOpen: false }], score: 2 }
        : null
    case 'lt':
    case 'le':
      return isKey(test.value)
        ? { lookups: [{ index, lower: null, upper: [test.value], lowerOpen: false, upperOpen: test.op === 'lt' }], score: 2 }
        : null
    default:
      return null
  }
}

/** The best index read by leading columns whose values the conjunction fixes. */
function equalityPlan(def: TableDef, equal: Equalities): Plan | null {
  let best: Plan | null = null
  for (const index of indexesOf(def)) {
    let prefix = 0
    while (prefix < index.columns.length && equal.has(index.columns[prefix])) prefix++
    if (prefix === 0 || !coversPrefix(def, index, prefix)) continue
    const values = index.columns.slice(0, prefix).map((c) => equal.get(c) as IndexKey)
    const score = 10 * prefix + (index.unique && prefix === index.columns.length ? 100 : 0)
    if (!best || score > best.score) best = { lookups: [prefixLookup(index, values)], score }
  }
  return best
}

/**
 * Plans a conjunction. `outer` holds the equalities that enclosing conjunctions
 * already impose, so that a branch of a disjunction can use a compound index
 * together with them (type = "chat" AND (sender, receiver) either way round).
 */
function andPlan(def: TableDef, items: readonly Expr[], outer: Equalities): Plan | null {
  const equal = new Map(outer)
  for (const item of items) {
    if (item.kind === 'test' && item.test.op === 'eq' && isKey(item.test.value)) equal.set(item.column, item.test.value)
  }
  let best = equalityPlan(def, equal)
  for (const item of items) {
    const plan = item.kind === 'test' ? testPlan(def, item.column, item.test) : planWithin(def, item, equal)
    if (plan && (!best || plan.score > best.score)) best = plan
  }
  return best
}

function orPlan(def: TableDef, items: readonly Expr[], outer: Equalities): Plan | null {
  const plans: Plan[] = []
  for (const item of items) {
    const plan = planWithin(def, item, outer)
    if (!plan) return null
    plans.push(plan)
  }
  if (plans.length === 0) return null
  return { lookups: plans.flatMap((p) => p.lookups), score: Math.min(...plans.map((p) => p.score)) }
}

function planWithin(def: TableDef, expr: Expr, outer: Equalities): Plan | null {
  if (expr.kind === 'or') return orPlan(def, expr.items, outer)
  return andPlan(def, expr.kind === 'and' ? expr.items : [expr], outer)
}

/** The look-ups for a filter, or null when only a scan finds every match. */
export function planFor(def: TableDef, expr: Expr): Plan | null {
  return planWithin(def, expr, new Map())
}

// The lowest and highest keys of a trailing index column; the highest is a fresh
// array each time, as one key must not hold the same array object twice.
const LOWEST = (): unknown => Dexie.minKey
const HIGHEST = (): unknown => [[]]

function bound(values: IndexKey[] | null, columns: number, fill: () => unknown): unknown {
  if (values === null) return columns === 1 ? fill() : Array.from({ length: columns }, fill)
  if (columns === 1) return values[0]
  return [...values, ...Array.from({ length: columns - values.length }, fill)]
}

function columnCount(index: string): number {
  return index.startsWith('[') ? index.split('+').length : 1
}

async function runLookup(table: Table<Row, IndexKey>, lookup: Lookup): Promise<Row[]> {
  const n = columnCount(lookup.index)
  const clause = table.where(lookup.index)
  if ('anyOf' in lookup) {
    if (n === 1) return clause.anyOf(lookup.anyOf.map((v) => v[0])).toArray()
    const parts = await Promise.all(
      lookup.anyOf.map((v) => clause.between(bound(v, n, LOWEST), bound(v, n, HIGHEST), true, true).toArray()),
    )
    return parts.flat()
  }
  const lower = bound(lookup.lower, n, LOWEST)
  const upper = bound(lookup.upper, n, HIGHEST)
  return clause.between(lower, upper, !lookup.lowerOpen, !lookup.upperOpen).toArray()
}

/** Rows that may match, in primary-key order: the plan's look-ups, or the whole table. */
export async function candidates(table: Table<Row, IndexKey>, def: TableDef, expr: Expr): Promise<Row[]> {
  const plan = planFor(def, expr)
  if (!plan) return table.toArray()
  if (plan.lookups.length === 1) {
    const rows = await runLookup(table, plan.lookups[0])
    return rows.sort(byPrimaryKey(def))
  }
  const found = new Map<unknown, Row>()
  for (const lookup of plan.lookups) {
    for (const row of await runLookup(table, lookup)) found.set(row[def.primaryKey], row)
  }
  return [...found.values()].sort(byPrimaryKey(def))
}

function byPrimaryKey(def: TableDef) {
  return (a: Row, b: Row) => ((a[def.primaryKey] as number) < (b[def.primaryKey] as number) ? -1 : 1)
}
