// Row checks shared by inserts and updates: not-null columns must hold a value,
// typed columns must hold a value of their type.
import type { TableDef } from './schema'

export type Row = Record<string, unknown>

export class InvalidRowError extends Error {
  constructor(
    readonly table: string,
    readonly reason: string,
  ) {
    super(`${table}: ${reason}`)
    this.name = 'InvalidRowError'
  }
}

export type ArithmeticOp = '+' | '-' | '*' | '/'
const ARITHMETIC_OPS: readonly ArithmeticOp[] = ['+', '-', '*', '/']

export type Arithmetic = { [op in ArithmeticOp]?: number }

/** A value of the form {"+": n} (or "-", "*", "/"). */
export function asArithmetic(value: unknown): [ArithmeticOp, number] | null {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null
  const keys = Object.keys(value)
  if (keys.length !== 1) return null
  const op = keys[0] as ArithmeticOp
  const operand = (value as Arithmetic)[op]
  return ARITHMETIC_OPS.includes(op) && typeof operand === 'number' ? [op, operand] : null
}

export function applyArithmetic(current: unknown, [op, n]: [ArithmeticOp, number]): number {
  // A column never written counts as 0, so a fresh counter can be incremented.
  const base = typeof current === 'number' ? current : 0
  switch (op) {
    case '+':
      return base + n
    case '-':
      return base - n
    case '*':
      return base * n
    case '/':
      return base / n
  }
}

function valueProblem(def: TableDef, column: string, value: unknown, notNull: boolean): string | null {
  const col = def.columns.find((c) => c.name === column)
  if (!col) return null
  if (value === undefined || value === null) return notNull && col.notNull ? `column ${column} must not be null` : null
  const expected = col.type === 'number' ? 'number' : 'string'
  return typeof value === expected ? null : `column ${column} expects ${col.type}, got ${typeof value}`
}

/** Why a row cannot be stored, or null when it can. A missing auto-increment key is fine. */
export function rowProblem(def: TableDef, row: Row): string | null {
  for (const col of def.columns) {
    const generated = def.autoIncrement && col.name === def.primaryKey && row[col.name] == null
    if (generated) continue
    const problem = valueProblem(def, col.name, row[col.name], true)
    if (problem) return problem
  }
  return null
}

/** The row as it is handed to the store: a null auto-increment key is left for the store to generate. */
export function storableRow(def: TableDef, row: Row): Row {
  const copy = { ...row }
  if (def.autoIncrement && copy[def.primaryKey] == null) delete copy[def.primaryKey]
  return copy
}

/** Checks the new values of an update; arithmetic operators are exempt. */
export function changesProblem(def: TableDef, changes: Row): string | null {
  for (const [column, value] of Object.entries(changes)) {
    if (column === def.primaryKey) return `column ${column} is the primary key and cannot be updated`
    if (asArithmetic(value)) continue
    const problem = valueProblem(def, column, value, true)
    if (problem) return problem
  }
  return null
}

/** The row after an update: plain values replace, arithmetic values combine with the old value. */
export function applyChanges(row: Row, changes: Row): Row {
  const next = { ...row }
  for (const [column, value] of Object.entries(changes)) {
    const arithmetic = asArithmetic(value)
    next[column] = arithmetic ? applyArithmetic(row[column], arithmetic) : value
  }
  return next
}
