// In-memory copies of table rows that the conversation list and the unread totals read
// after nearly every change. The layer's own writes keep them exact; a write from another
// window, or another user's database, drops them, and the next read loads them afresh.
import type Dexie from 'dexie'
import { onTableChange, type TableChange } from './changes'
import { database } from './connection'
import type { TableName } from './schema'
import { select } from './table'
import type { Row } from './validate'

/** Tracks the open connection and the changes that arrive while rows are being read. */
abstract class Mirror {
  private owner: Dexie | null = null
  /** Bumped whenever the copy is dropped; a read begun before is not kept. */
  protected generation = 0
  private readonly inflight = new Set<TableChange[]>()

  constructor(readonly table: TableName) {
    onTableChange((name, change) => {
      if (name !== this.table) return
      if (change.kind === 'unknown') this.drop()
      else {
        this.apply(change)
        for (const pending of this.inflight) pending.push(change)
      }
    })
  }

  protected abstract apply(change: TableChange): void
  protected abstract reset(): void

  private drop(): void {
    this.generation++
    this.reset()
  }

  /** Drops the copy when the database is another one than the copy came from. */
  protected bind(): void {
    const db = database()
    if (db === this.owner) return
    this.owner = db
    this.drop()
  }

  /**
   * Reads rows for the copy. `install` runs only when nothing dropped the copy meanwhile,
   * and the changes committed during the read are applied after it again: they may be
   * missing from what was read, and applying a change twice leaves the same rows. The
   * answer is taken at once, before any other caller can touch the copy; null when dropped.
   */
  protected async read<T, R>(load: () => Promise<T>, install: (loaded: T) => void, answer: () => R): Promise<R | null> {
    const generation = this.generation
    const pending: TableChange[] = []
    this.inflight.add(pending)
    let loaded: T
    try {
      loaded = await load()
    } finally {
      this.inflight.delete(pending)
    }
    if (generation !== this.generation) return null
    install(loaded)
    for (const change of pending) this.apply(change)
    return answer()
  }
}

const byKey = (a: Row, b: Row) => ((a.id as number) < (b.id as number) ? -1 : 1)

/** The rows of a table that satisfy `matches`, in primary-key order. */
export class TableMirror extends Mirror {
  private rows: Map<unknown, Readonly<Row>> | null = null
  private loading: Promise<unknown> | null = null

  constructor(
    table: TableName,
    private readonly matches: (row: Row) => boolean,
    /** Reads exactly the rows that `matches`. */
    private readonly load: () => Promise<Row[]>,
  ) {
    super(table)
  }

  /** The rows are shared with the copy: read them, never change them. */
  async all(): Promise<readonly Readonly<Row>[]> {
    return [...(await this.held())].sort(byKey)
  }

  /** How many rows pass `test`, without copying or sorting them. */
  async count(test: (row: Readonly<Row>) => boolean): Promise<number> {
    let n = 0
    for (const row of await this.held()) if (test(row)) n++
    return n
  }

  private async held(): Promise<Iterable<Readonly<Row>>> {
    this.bind()
    if (this.rows) return this.rows.values()
    this.loading ??= this.read(
      this.load,
      (rows) => {
        this.rows = new Map(rows.map((row) => [row.id, row]))
      },
      () => true,
    ).finally(() => {
      this.loading = null
    })
    await this.loading
    // Dropped again during the read: answer with a read of its own.
    const loaded = this.rows as Map<unknown, Readonly<Row>> | null
    return loaded ? loaded.values() : await this.load()
  }

  protected reset(): void {
    this.rows = null
  }

  protected apply(change: TableChange): void {
    const rows = this.rows
    if (!rows) return
    if (change.kind === 'cleared') rows.clear()
    if (change.kind === 'deleted') for (const key of change.keys) rows.delete(key)
    if (change.kind !== 'put') return
    for (const row of change.rows) {
      if (this.matches(row)) rows.set(row.id, structuredClone(row))
      else rows.delete(row.id)
    }
  }
}

/** Rows of a table by the values of a unique column, for the values last asked for. */
export class UniqueIndexMirror extends Mirror {
  /** Value → its row, or null when no row holds it. */
  private byValue = new Map<unknown, Readonly<Row> | null>()
  /** Primary key → value, for the rows held. */
  private valueOf = new Map<unknown, unknown>()

  constructor(
    table: TableName,
    private readonly column: string,
  ) {
    super(table)
  }

  /** The rows holding `values` (shared with the copy: read only); values no row holds are left out. */
  async rowsFor(values: readonly (string | number)[]): Promise<Readonly<Row>[]> {
    this.bind()
    const wanted = new Set(values)
    for (const [value, row] of this.byValue) {
      if (wanted.has(value as string | number)) continue
      this.byValue.delete(value)
      if (row) this.valueOf.delete(row.id)
    }
    const missing = [...wanted].filter((value) => !this.byValue.has(value))
    const answer = () =>
      [...wanted].flatMap((value) => {
        const row = this.byValue.get(value)
        return row ? [row] : []
      })
    if (missing.length === 0) return answer()
    const rows = await this.read(
      () => select(this.table, { [this.column]: { in: missing } }),
      (found) => {
        for (const value of missing) this.byValue.set(value, null)
        for (const row of found) this.hold(row)
      },
      answer,
    )
    return rows ?? select(this.table, { [this.column]: { in: [...wanted] } })
  }

  private hold(row: Row): void {
    this.byValue.set(row[this.column], row)
    this.valueOf.set(row.id, row[this.column])
  }

  /** The row with primary key `key` no longer holds the value it was held under. */
  private release(key: unknown): void {
    if (!this.valueOf.has(key)) return
    const value = this.valueOf.get(key)
    this.valueOf.delete(key)
    if (this.byValue.get(value)?.id === key) this.byValue.set(value, null)
  }

  protected reset(): void {
    this.byValue = new Map()
    this.valueOf = new Map()
  }

  protected apply(change: TableChange): void {
    if (change.kind === 'cleared') {
      for (const value of this.byValue.keys()) this.byValue.set(value, null)
      this.valueOf.clear()
    }
    if (change.kind === 'deleted') for (const key of change.keys) this.release(key)
    if (change.kind !== 'put') return
    for (const row of change.rows) {
      if (this.valueOf.get(row.id) !== row[this.column]) this.release(row.id)
      if (this.byValue.has(row[this.column])) this.hold(structuredClone(row))
    }
  }
}
