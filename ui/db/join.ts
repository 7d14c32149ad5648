// Left joins of already-read rows. A right-hand column whose name the left row
// already uses comes out prefixed with the right table's name ("Messagesid").
import { columnNames, type TableName } from './schema'
import type { Row } from './validate'

export function leftJoin(
  left: readonly Row[],
  leftTable: TableName,
  right: readonly Row[],
  rightTable: TableName,
  leftKey: string,
  rightKey: string,
): Row[] {
  const byKey = new Map<unknown, Row[]>()
  for (const row of right) {
    const key = row[rightKey]
    if (key == null) continue
    const bucket = byKey.get(key)
    if (bucket) bucket.push(row)
    else byKey.set(key, [row])
  }
  const leftColumns = columnNames(leftTable)
  const rightColumns = [...columnNames(rightTable)]
  const known = new Set(rightColumns)
  return left.flatMap((row) => {
    const matches = row[leftKey] == null ? undefined : byKey.get(row[leftKey])
    if (!matches) return [merge(row, undefined, rightTable, leftColumns, rightColumns, known)]
    return matches.map((match) => merge(row, match, rightTable, leftColumns, rightColumns, known))
  })
}

function merge(
  row: Row,
  match: Row | undefined,
  rightTable: TableName,
  leftColumns: Set<string>,
  rightColumns: readonly string[],
  known: Set<string>,
): Row {
  const out: Row = { ...row }
  const put = (column: string) => {
    const clashes = leftColumns.has(column) || column in row
    out[clashes ? rightTable + column : column] = match?.[column] ?? null
  }
  for (const column of rightColumns) put(column)
  // Columns outside the schema that the matched row carries.
  if (match) for (const column of Object.keys(match)) if (!known.has(column)) put(column)
  return out
}
