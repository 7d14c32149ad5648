// What the local search reads of every stored record (conversation columns, content and
// time), kept in memory: one full read per database, then exact through the query layer's
// own writes, so that each search is a pass over memory instead of over the table.
import { table } from './connection'
import { TableMirror } from './mirror'
import type { Row } from './validate'

// Small enough that reading one chunk never holds the page up for long.
const CHUNK = 2000

function searchable(row: Row): Row {
  const { id, type, sender, receiver, content, timestamp } = row
  return { id, type, sender, receiver, content, timestamp }
}

const yieldToPage = () => new Promise<void>((resume) => setTimeout(resume, 0))

/** The whole table in primary-key chunks, giving the page a turn between them. */
async function readAll(): Promise<Row[]> {
  const rows: Row[] = []
  let after = -Infinity
  for (;;) {
    const chunk = await table('Messages').where(':id').above(after).limit(CHUNK).toArray()
    for (const row of chunk) rows.push(searchable(row))
    if (chunk.length < CHUNK) return rows
    after = chunk[chunk.length - 1].id as number
    await yieldToPage()
  }
}

const records = new TableMirror('Messages', () => true, readAll)

/** Every stored record's searchable columns (shared: read only). */
export function searchableRecords(): Promise<readonly Readonly<Row>[]> {
  return records.all()
}

/** Starts reading the records ahead of the first search; failures wait for that search. */
export function warmSearchIndex(): void {
  void records.all().catch(() => undefined)
}
