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
  return left.flatMap((row) => {
    const matches = row[leftKey] == null ? undefined : byKey.get(row[leftKey])
    if (!matches) return [merge(row, undefined, rightTable, leftColumns, rightColumns)]
    return matches.map((match) => merge(row, match, rightTable, leftColumns, rightColumns))
  })
}

function merge(
  row: Row,
  match: Row | undefined,
  rightTable: TableName,
  leftColumns: Set<string>,
  rightColumns: readonly string[],
): Row {
  const out: Row = { ...row }
  const names = match ? new Set([...rightColumns, ...Object.keys(match)]) : rightColumns
  for (const column of names) {
    const clashes = leftColumns.has(column) || column in row
    out[clashes ? rightTable + column : column] = match?.[column] ?? null
  }
  return out
}
