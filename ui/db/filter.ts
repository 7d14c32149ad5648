// The filter language of the query layer, compiled into a boolean expression.
//
//   {a: 1, b: {in: [..]}}          all column conditions hold
//   {a: 1, or: {b: 2, c: 3}}        a = 1, or b = 2, or c = 3
//   [x, y, {or: {b: 2, c: 3}}]      (x AND y) OR (b = 2 AND c = 3)
//   [x, [y, {or: z}]]               x AND (y OR z)
//
// Operators: equality, in, like ("%t%", "t%", "%t", case-insensitive), !=, >, <, >=, <=.
import type { Row } from './validate'

export type Scalar = string | number
export type Key = Scalar | null

export interface Ops {
  in?: readonly Key[]
  like?: string
  '!='?: Key
  '>'?: Scalar
  '<'?: Scalar
  '>='?: Scalar
  '<='?: Scalar
}

export type FieldFilter = Key | boolean | Ops

export interface Condition {
  [column: string]: FieldFilter | Condition | undefined
  or?: Condition
}

export type Where = Condition | readonly Where[]

export type Test =
  | { op: 'eq'; value: unknown }
  | { op: 'in'; values: readonly unknown[] }
  | { op: 'like'; mode: 'exact' | 'contains' | 'prefix' | 'suffix'; text: string }
  | { op: 'ne'; value: unknown }
  | { op: 'gt' | 'lt' | 'ge' | 'le'; value: Scalar }

export type Expr = { kind: 'and'; items: Expr[] } | { kind: 'or'; items: Expr[] } | { kind: 'test'; column: string; test: Test }

const TRUE: Expr = { kind: 'and', items: [] }

const RANGE_OPS = { '>': 'gt', '<': 'lt', '>=': 'ge', '<=': 'le' } as const
const OPERATORS = new Set(['in', 'like', '!=', '>', '<', '>=', '<='])

function isOps(value: unknown): value is Ops {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

function likeTest(pattern: string): Test {
  const lead = pattern.startsWith('%')
  const trail = pattern.length > 1 && pattern.endsWith('%')
  const text = pattern.slice(lead ? 1 : 0, trail ? -1 : undefined).toLowerCase()
  const mode = lead && trail ? 'contains' : lead ? 'suffix' : trail ? 'prefix' : 'exact'
  return { op: 'like', mode, text }
}

function columnTests(column: string, value: unknown): Expr[] {
  if (!isOps(value)) return [{ kind: 'test', column, test: { op: 'eq', value } }]
  const tests: Expr[] = []
  for (const [op, operand] of Object.entries(value)) {
    if (!OPERATORS.has(op)) throw new Error(`unknown filter operator "${op}" on column ${column}`)
    let test: Test
    if (op === 'in') {
      if (!Array.isArray(operand)) throw new Error(`"in" on column ${column} needs a list`)
      test = { op: 'in', values: operand }
    } else if (op === 'like') {
      if (typeof operand !== 'string') throw new Error(`"like" on column ${column} needs a text`)
      test = likeTest(operand)
    } else if (op === '!=') {
      test = { op: 'ne', value: operand }
    } else {
      test = { op: RANGE_OPS[op as keyof typeof RANGE_OPS], value: operand as Scalar }
    }
    tests.push({ kind: 'test', column, test })
  }
  return tests
}

function allOf(condition: Condition, skip?: string): Expr[] {
  return Object.entries(condition).flatMap(([column, value]) => (column === skip || value === undefined ? [] : columnTests(column, value)))
}

function and(items: Expr[]): Expr {
  const flat = items.flatMap((e) => (e.kind === 'and' ? e.items : [e]))
  return flat.length === 1 ? flat[0] : { kind: 'and', items: flat }
}

function or(items: Expr[]): Expr {
  return items.length === 1 ? items[0] : { kind: 'or', items }
}

function isOrOnly(element: Where): element is { or: Condition } {
  return !Array.isArray(element) && Object.keys(element).length === 1 && isOps((element as Condition).or)
}

function compileCondition(condition: Condition): Expr {
  const base = and(allOf(condition, 'or'))
  const alternatives = condition.or ? allOf(condition.or) : []
  if (alternatives.length === 0) return base
  // Alone, {or: {...}} means any of its conditions.
  if (Object.keys(condition).length === 1) return or(alternatives)
  return or([base, ...alternatives])
}

export function compileWhere(where: Where | undefined): Expr {
  if (where === undefined) return TRUE
  if (!Array.isArray(where)) return compileCondition(where as Condition)
  let acc: Expr | null = null
  for (const element of where as readonly Where[]) {
    if (isOrOnly(element)) {
      const together = and(allOf(element.or))
      acc = acc ? or([acc, together]) : together
    } else {
      const next = compileWhere(element)
      acc = acc ? and([acc, next]) : next
    }
  }
  return acc ?? TRUE
}

function compare(a: unknown, b: Scalar): number | null {
  if (typeof a !== typeof b) return null
  return (a as Scalar) < b ? -1 : (a as Scalar) > b ? 1 : 0
}

export function passes(value: unknown, test: Test): boolean {
  switch (test.op) {
    case 'eq':
      return test.value === null ? value == null : value === test.value
    case 'ne':
      return test.value === null ? value != null : value !== test.value
    case 'in':
      return test.values.includes(value as Scalar)
    case 'like': {
      if (value === undefined || value === null) return false
      const text = String(value).toLowerCase()
      if (test.mode === 'contains') return text.includes(test.text)
      if (test.mode === 'prefix') return text.startsWith(test.text)
      if (test.mode === 'suffix') return text.endsWith(test.text)
      return text === test.text
    }
    default: {
      const c = compare(value, test.value)
      if (c === null) return false
      return test.op === 'gt' ? c > 0 : test.op === 'lt' ? c < 0 : test.op === 'ge' ? c >= 0 : c <= 0
    }
  }
}

export function evaluate(expr: Expr, row: Row): boolean {
  switch (expr.kind) {
    case 'and':
      return expr.items.every((e) => evaluate(e, row))
    case 'or':
      return expr.items.some((e) => evaluate(e, row))
    case 'test':
      return passes(row[expr.column], expr.test)
  }
}

export function matcher(where: Where | undefined): (row: Row) => boolean {
  const expr = compileWhere(where)
  return (row) => evaluate(expr, row)
}

/** The filter without any condition on `column` (an emptied `or` disappears). */
export function withoutColumn(where: Where, column: string): Where {
  if (Array.isArray(where)) {
    return (where as readonly Where[])
      .map((element) => withoutColumn(element, column))
      .filter((element) => Array.isArray(element) || Object.keys(element).length > 0)
  }
  const result: Condition = {}
  for (const [key, value] of Object.entries(where as Condition)) {
    if (key === column || value === undefined) continue
    if (key === 'or') {
      const rest = withoutColumn(value as Condition, column) as Condition
      if (Object.keys(rest).length > 0) result.or = rest
    } else {
      result[key] = value
    }
  }
  return result
}
