// The persistent local search index: for each character pair, the records whose content holds
// it, and for each record, its conversation and time. It lives in a database of its own beside
// the user's, follows the query layer's writes once they committed, and at opening takes in
// what it missed (a page that died before flushing, another window's records).
import Dexie, { type Table } from 'dexie'
import { onTableChange, type TableChange } from './changes'
import { database, isDatabaseOpen, onDatabaseClosed, ownUserId } from './connection'
import { matcher } from './filter'
import { DirtyIds, rangesOf, type IdRange } from './searchDirty'
import { FILED_TYPES, filingOf, type FiledType } from './searchFiling'
import { gramQuery, gramsOf } from './searchGrams'
import type { Row } from './validate'

/** The records holding a query by the conversation that lists them (type, then other end), newest first. */
export type FiledHits = Map<FiledType, Map<number, number[]>>

// Records per row of `records` (ids >>> CHUNK_BITS): one read serves thousands of hits.
const CHUNK_BITS = 12
const CHUNK_SIZE = 1 << CHUNK_BITS
// Records taken in per transaction: small enough that the page keeps its turns.
const SLICE = 2000
// Beyond this many segments, a pair's segments are merged into one when it is next looked up.
const MAX_SEGMENTS = 64
// Checking one record's content costs about as much as reading this many postings (the search
// bench shows 50 to 100; less is the safe side).
const READ_OVER_CHECK = 32
// Record ids are kept as unsigned 32-bit numbers.
const LAST_ID = 0xffffffff
// `kind`: the record holds content (a text the empty query finds); the low bits are its filed type + 1.
const HOLDS_CONTENT = 0x80

/** One flush's postings of a pair: record ids with the generation of the record they were taken from. */
interface Segment {
  gram: string
  seg: number
  ids: Uint32Array
  gens: Uint32Array
}

/** What filing and order need of CHUNK_SIZE consecutive record ids. */
interface RecordChunk {
  chunk: number
  /** Bumped at each write of the record: postings of an older generation no longer count. */
  gen: Uint32Array
  /** NaN when the record has no time. */
  time: Float64Array
  peer: Float64Array
  /** 0 for no record. */
  kind: Uint8Array
}

/** How many postings a pair has over all its segments (those that no longer count included). */
interface GramCount {
  gram: string
  n: number
}

interface IndexState {
  key: 'state'
  /** Every record id up to here has been taken in. */
  coveredTo: number
  nextSeg: number
}

class SearchDatabase extends Dexie {
  constructor(name: string) {
    // As the user's database: a crash keeps the commits, which is all the catch-up needs.
    super(name, { chromeTransactionDurability: 'relaxed' })
    this.version(1).stores({ grams: '[gram+seg]', counts: 'gram', records: 'chunk', meta: 'key' })
  }

  get counts(): Table<GramCount, string> {
    return this.table('counts')
  }

  get grams(): Table<Segment, [string, number]> {
    return this.table('grams')
  }

  get records(): Table<RecordChunk, number> {
    return this.table('records')
  }

  get meta(): Table<IndexState, string> {
    return this.table('meta')
  }
}

const isIndexable = (id: unknown): id is number => typeof id === 'number' && Number.isInteger(id) && id > 0 && id <= LAST_ID

const yieldToPage = () => new Promise<void>((resume) => setTimeout(resume, 0))

function whenIdle(run: () => void): void {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(run, { timeout: 2000 })
  else setTimeout(run, 0)
}

function emptyChunk(chunk: number): RecordChunk {
  return {
    chunk,
    gen: new Uint32Array(CHUNK_SIZE),
    time: new Float64Array(CHUNK_SIZE).fill(NaN),
    peer: new Float64Array(CHUNK_SIZE),
    kind: new Uint8Array(CHUNK_SIZE),
  }
}

/** Found records in columns, filed by conversation newest first. */
class Hits {
  private readonly ids: number[] = []
  private readonly times: number[] = []
  private readonly types: FiledType[] = []
  private readonly peers: number[] = []

  add(id: number, time: number, type: FiledType, peer: number): void {
    this.ids.push(id)
    this.times.push(time)
    this.types.push(type)
    this.peers.push(peer)
  }

  /** Newest first as the query layer sorts: records without a time before the others, then by time, then by id. */
  filed(): FiledHits {
    const { ids, times, types, peers } = this
    const order = Uint32Array.from(ids.keys()).sort((a, b) => {
      const aNone = Number.isNaN(times[a])
      if (aNone !== Number.isNaN(times[b])) return aNone ? -1 : 1
      if (!aNone && times[a] !== times[b]) return times[b] - times[a]
      return ids[b] - ids[a]
    })
    const filed: FiledHits = new Map()
    for (const i of order) {
      let byPeer = filed.get(types[i])
      if (!byPeer) filed.set(types[i], (byPeer = new Map()))
      const list = byPeer.get(peers[i])
      if (list) list.push(ids[i])
      else byPeer.set(peers[i], [ids[i]])
    }
    return filed
  }
}

/** The records and segments one write takes in. */
interface Intake {
  rows: readonly Row[]
  deleted: readonly number[]
  /** Every record of this range that is not among `rows` is gone. */
  absentIn?: IdRange
  /** The highest id of a complete read of the user's records. */
  coveredTo?: number
}

type Failure = unknown

class SearchIndex {
  private readonly db: SearchDatabase
  private readonly dirty: DirtyIds
  /** Writes heard but not yet taken in: the row as stored, or null when deleted. */
  private pending = new Map<number, Row | null>()
  private chain: Promise<Failure | null> = Promise.resolve(null)
  private caughtUp: Promise<Failure | null>
  private flushQueued = false
  /** A write failed: what it missed is still in the dirty list, so catch up before answering. */
  private stale = false
  private closed = false

  constructor(
    readonly owner: Dexie,
    private readonly me: number,
  ) {
    this.db = new SearchDatabase(`${owner.name}_search`)
    this.dirty = new DirtyIds(`${owner.name}_search_dirty`)
    this.caughtUp = this.enqueue(() => this.catchUp())
  }

  close(): void {
    this.closed = true
    this.pending.clear()
    this.db.close()
  }

  hear(change: TableChange): void {
    if (change.kind === 'unknown') {
      this.caughtUp = this.enqueue(() => this.catchUp())
      return
    }
    if (change.kind === 'cleared') {
      this.pending.clear()
      this.dirty.add([[1, LAST_ID]])
      this.caughtUp = this.enqueue(() => this.catchUp())
      return
    }
    const ids: number[] = []
    if (change.kind === 'put') {
      for (const row of change.rows) {
        if (!isIndexable(row.id)) continue
        this.pending.set(row.id, row)
        ids.push(row.id)
      }
    } else {
      for (const key of change.keys) {
        if (!isIndexable(key)) continue
        this.pending.set(key, null)
        ids.push(key)
      }
    }
    this.dirty.add(rangesOf(ids.sort((a, b) => a - b)))
    if (this.flushQueued) return
    this.flushQueued = true
    whenIdle(() => {
      this.flushQueued = false
      void this.enqueue(() => this.flush()).then(report)
    })
  }

  /** Resolves once every write heard so far is taken in; rejects when the index could not be brought up to date. */
  async settled(): Promise<void> {
    if (this.stale) {
      this.stale = false
      this.caughtUp = this.enqueue(() => this.catchUp())
    }
    const flushed = this.enqueue(() => this.flush())
    const failure = (await this.caughtUp) ?? (await flushed)
    if (failure) throw new Error('本地搜索索引未能更新', { cause: failure })
  }

  /** The records whose content holds `query` (as "like %query%"), by conversation, newest first. */
  async find(query: string): Promise<FiledHits> {
    await this.settled()
    const plan = gramQuery(query)
    if (plan.kind === 'allOf' && !plan.exact) return this.verified(await this.candidates(plan.grams), query)
    const { grams, records } = this.db
    return this.db.transaction('r', [grams, records], async () => {
      if (plan.kind === 'every') return this.listed(await records.toArray(), null)
      const segments =
        plan.kind === 'startingWith'
          ? await grams
              .where(':id')
              .between([plan.unit, Dexie.minKey], [plan.unit + '\uffff', Dexie.maxKey], true, true)
              .toArray()
          : await this.segmentsOf(plan.grams[0])
      const chunkKeys = new Set<number>()
      for (const segment of segments) for (const id of segment.ids) chunkKeys.add(id >>> CHUNK_BITS)
      const chunks = (await records.bulkGet([...chunkKeys])).filter((c): c is RecordChunk => c !== undefined)
      return this.listed(chunks, segments)
    })
  }

  private async segmentsOf(gram: string): Promise<Segment[]> {
    const segments = await this.db.grams.where(':id').between([gram, Dexie.minKey], [gram, Dexie.maxKey], true, true).toArray()
    if (segments.length > MAX_SEGMENTS) whenIdle(() => void this.enqueue(() => this.merge(gram)).then(report))
    return segments
  }

  /** The filed records of `chunks` that a current posting of `segments` names (all of them when null). */
  private listed(chunks: readonly RecordChunk[], segments: readonly Segment[] | null): FiledHits {
    const hits = new Hits()
    const byChunk = new Map(chunks.map((c) => [c.chunk, c]))
    // A record can be named by several pairs of a one-unit query.
    const seen = new Map<number, Uint8Array>()
    const take = (chunk: RecordChunk, slot: number) => {
      const kind = chunk.kind[slot]
      if ((kind & HOLDS_CONTENT) === 0 || (kind & ~HOLDS_CONTENT) === 0) return
      hits.add(chunk.chunk * CHUNK_SIZE + slot, chunk.time[slot], FILED_TYPES[(kind & ~HOLDS_CONTENT) - 1], chunk.peer[slot])
    }
    if (segments === null) {
      for (const chunk of chunks) for (let slot = 0; slot < CHUNK_SIZE; slot++) take(chunk, slot)
      return hits.filed()
    }
    for (const { ids, gens } of segments) {
      for (let i = 0; i < ids.length; i++) {
        const key = ids[i] >>> CHUNK_BITS
        const chunk = byChunk.get(key)
        const slot = ids[i] & (CHUNK_SIZE - 1)
        if (!chunk || chunk.gen[slot] !== gens[i]) continue
        let marks = seen.get(key)
        if (!marks) seen.set(key, (marks = new Uint8Array(CHUNK_SIZE)))
        if (marks[slot]) continue
        marks[slot] = 1
        take(chunk, slot)
      }
    }
    return hits.filed()
  }

  /**
   * Records holding the rarest pairs of `grams`, in id order: a superset of those holding the
   * query. A pair whose list is far longer than the candidates left is not read: checking
   * those candidates' content costs less than reading it.
   */
  private candidates(grams: readonly string[]): Promise<number[]> {
    const { grams: segments, counts } = this.db
    return this.db.transaction('r', [segments, counts], async () => {
      const sizes = await counts.bulkGet([...grams])
      const rarestFirst = grams.map((gram, i) => ({ gram, n: sizes[i]?.n ?? 0 })).sort((a, b) => a.n - b.n)
      let found: Set<number> | null = null
      for (const { gram, n } of rarestFirst) {
        if (found && n > found.size * READ_OVER_CHECK) break
        const ids = new Set<number>()
        for (const segment of await this.segmentsOf(gram)) {
          for (const id of segment.ids) if (!found || found.has(id)) ids.add(id)
        }
        found = ids
        if (found.size === 0) break
      }
      return [...(found ?? [])].sort((a, b) => a - b)
    })
  }

  /** The candidates whose stored content holds the query, read from the user's records. */
  private async verified(ids: readonly number[], query: string): Promise<FiledHits> {
    const holds = matcher({ content: { like: `%${query}%` } })
    const messages = this.owner.table<Row, number>('Messages')
    const hits = new Hits()
    for (let i = 0; i < ids.length; i += SLICE) {
      for (const row of await messages.bulkGet(ids.slice(i, i + SLICE))) {
        if (!row || !holds(row)) continue
        const filing = filingOf(row, this.me)
        if (filing) hits.add(row.id as number, typeof row.timestamp === 'number' ? row.timestamp : NaN, filing.type, filing.peer)
      }
    }
    return hits.filed()
  }

  /** Runs `task` after the ones before it; answers its failure, or null. */
  private enqueue(task: () => Promise<void>): Promise<Failure | null> {
    const run = this.chain.then(async (): Promise<Failure | null> => {
      if (this.closed) return null
      try {
        await task()
        return null
      } catch (failure) {
        if (this.closed) return null
        this.stale = true
        return failure
      }
    })
    this.chain = run
    return run
  }

  /** Takes in the heard writes, in slices of ids. */
  private async flush(): Promise<void> {
    const heard = [...this.pending].sort((a, b) => a[0] - b[0])
    this.pending = new Map()
    for (let i = 0; i < heard.length; i += SLICE) {
      if (this.closed) return
      const slice = heard.slice(i, i + SLICE)
      const rows: Row[] = []
      const deleted: number[] = []
      for (const [id, row] of slice) {
        if (row) rows.push(row)
        else deleted.push(id)
      }
      await this.write({ rows, deleted, coveredTo: rows.length > 0 ? (rows[rows.length - 1].id as number) : undefined })
      this.dirty.remove(rangesOf(slice.map(([id]) => id).filter((id) => !this.pending.has(id))))
      if (i + SLICE < heard.length) await yieldToPage()
    }
  }

  /**
   * Takes in, read afresh, the records of the dirty list and those above the covered ids,
   * leaving to the next flush the ones it will take in anyway.
   */
  private async catchUp(): Promise<void> {
    const { coveredTo } = await this.state()
    const dirty = this.dirty.ranges()
    for (const [from, to] of dirty) if (from <= coveredTo) await this.reread(from, Math.min(to, coveredTo))
    const messages = this.owner.table<Row, number>('Messages')
    // Keys alone are cheap to read; most of them are usually waiting in `pending` already.
    const above = (await messages.where(':id').above(coveredTo).primaryKeys()).filter((id) => isIndexable(id) && !this.pending.has(id))
    for (let i = 0; i < above.length; i += SLICE) {
      if (this.closed) return
      const ids = above.slice(i, i + SLICE)
      const rows = (await messages.bulkGet(ids)).filter((row): row is Row => row !== undefined)
      await this.write({ rows, deleted: [], coveredTo: ids[ids.length - 1] })
      if (i + SLICE < above.length) await yieldToPage()
    }
    const retaken = dirty.flatMap(([from, to]) =>
      rangesOf([...this.pending.keys()].filter((id) => id >= from && id <= to).sort((a, b) => a - b)),
    )
    this.dirty.remove(dirty)
    this.dirty.add(retaken)
  }

  private async state(): Promise<IndexState> {
    return (await this.db.meta.get('state')) ?? { key: 'state', coveredTo: 0, nextSeg: 0 }
  }

  /** Takes in the user's records of ids `from`..`to` as stored now, and forgets those gone. */
  private async reread(from: number, to: number): Promise<void> {
    const messages = this.owner.table<Row, number>('Messages')
    for (let low = from; low <= to;) {
      if (this.closed) return
      const rows = await messages.where(':id').between(low, to, true, true).limit(SLICE).toArray()
      const high = rows.length === SLICE ? (rows[SLICE - 1].id as number) : to
      await this.write({ rows, deleted: [], absentIn: [low, high] })
      low = high + 1
      if (low <= to) await yieldToPage()
    }
  }

  /** One transaction: bumps each written record's generation, records its filing and time, appends its pairs. */
  private write({ rows, deleted, absentIn, coveredTo }: Intake): Promise<void> {
    const { grams, counts, records, meta } = this.db
    return this.db.transaction('rw', [grams, counts, records, meta], async () => {
      const state = await this.state()
      const chunkKeys = new Set<number>()
      for (const row of rows) chunkKeys.add((row.id as number) >>> CHUNK_BITS)
      for (const id of deleted) chunkKeys.add(id >>> CHUNK_BITS)
      const chunks = new Map<number, RecordChunk>()
      if (absentIn) {
        const inRange = await records
          .where(':id')
          .between(absentIn[0] >>> CHUNK_BITS, absentIn[1] >>> CHUNK_BITS, true, true)
          .toArray()
        for (const chunk of inRange) chunks.set(chunk.chunk, chunk)
      }
      const wanted = [...chunkKeys].filter((key) => !chunks.has(key))
      const stored = await records.bulkGet(wanted)
      wanted.forEach((key, i) => chunks.set(key, stored[i] ?? emptyChunk(key)))

      if (absentIn) {
        const present = new Set(rows.map((row) => row.id as number))
        for (const chunk of chunks.values()) {
          const base = chunk.chunk * CHUNK_SIZE
          const first = Math.max(absentIn[0] - base, 0)
          const last = Math.min(absentIn[1] - base, CHUNK_SIZE - 1)
          for (let slot = first; slot <= last; slot++) if (chunk.kind[slot] !== 0 && !present.has(base + slot)) chunk.kind[slot] = 0
        }
      }
      for (const id of deleted) {
        const chunk = chunks.get(id >>> CHUNK_BITS) as RecordChunk
        chunk.kind[id & (CHUNK_SIZE - 1)] = 0
      }
      const postings = new Map<string, { ids: number[]; gens: number[] }>()
      for (const row of rows) {
        const id = row.id as number
        const chunk = chunks.get(id >>> CHUNK_BITS) as RecordChunk
        const slot = id & (CHUNK_SIZE - 1)
        const gen = (chunk.gen[slot] = chunk.gen[slot] + 1)
        const filing = filingOf(row, this.me)
        const content = row.content
        chunk.time[slot] = typeof row.timestamp === 'number' ? row.timestamp : NaN
        chunk.peer[slot] = filing ? filing.peer : 0
        chunk.kind[slot] = (content == null ? 0 : HOLDS_CONTENT) | (filing ? FILED_TYPES.indexOf(filing.type) + 1 : 0)
        if (content == null) continue
        for (const gram of gramsOf(String(content))) {
          let list = postings.get(gram)
          if (!list) postings.set(gram, (list = { ids: [], gens: [] }))
          list.ids.push(id)
          list.gens.push(gen)
        }
      }
      const seg = state.nextSeg
      const touched = [...postings.keys()]
      const before = await counts.bulkGet(touched)
      await counts.bulkPut(touched.map((gram, i) => ({ gram, n: (before[i]?.n ?? 0) + (postings.get(gram)?.ids.length ?? 0) })))
      await grams.bulkPut(
        [...postings].map(([gram, list]) => ({ gram, seg, ids: Uint32Array.from(list.ids), gens: Uint32Array.from(list.gens) })),
      )
      await records.bulkPut([...chunks.values()])
      await meta.put({ key: 'state', nextSeg: seg + 1, coveredTo: Math.max(state.coveredTo, coveredTo ?? 0) })
    })
  }

  /** Merges a pair's segments into one, leaving out the postings that no longer count. */
  private merge(gram: string): Promise<void> {
    const { grams, counts, records, meta } = this.db
    return this.db.transaction('rw', [grams, counts, records, meta], async () => {
      const segments = await grams.where(':id').between([gram, Dexie.minKey], [gram, Dexie.maxKey], true, true).toArray()
      if (segments.length <= MAX_SEGMENTS) return
      const chunkKeys = new Set<number>()
      for (const segment of segments) for (const id of segment.ids) chunkKeys.add(id >>> CHUNK_BITS)
      const keys = [...chunkKeys]
      const stored = await records.bulkGet(keys)
      const byChunk = new Map(keys.map((key, i) => [key, stored[i]]))
      const kept = new Map<number, number>()
      for (const { ids, gens } of segments) {
        for (let i = 0; i < ids.length; i++) {
          const chunk = byChunk.get(ids[i] >>> CHUNK_BITS)
          const slot = ids[i] & (CHUNK_SIZE - 1)
          if (chunk && chunk.kind[slot] !== 0 && chunk.gen[slot] === gens[i]) kept.set(ids[i], gens[i])
        }
      }
      const state = await this.state()
      const ids = [...kept.keys()].sort((a, b) => a - b)
      await grams.bulkDelete(segments.map((s): [string, number] => [s.gram, s.seg]))
      if (ids.length > 0)
        await grams.put({
          gram,
          seg: state.nextSeg,
          ids: Uint32Array.from(ids),
          gens: Uint32Array.from(ids, (id) => kept.get(id) as number),
        })
      await meta.put({ ...state, nextSeg: state.nextSeg + 1 })
    })
  }
}

function report(failure: Failure | null): void {
  if (failure) console.error('本地搜索索引更新失败', failure)
}

let current: SearchIndex | null = null

/** The index of the open user database (opened, and caught up, on first use). */
function openIndex(): SearchIndex {
  const owner = database()
  if (current?.owner !== owner) {
    current?.close()
    current = new SearchIndex(owner, ownUserId())
  }
  return current
}

onTableChange((name, change) => {
  if (name === 'Messages' && isDatabaseOpen()) openIndex().hear(change)
})

onDatabaseClosed(() => {
  current?.close()
  current = null
})

/** Opens the index and takes in what it missed, ahead of the first search. */
export function prepareSearchIndex(): void {
  if (isDatabaseOpen()) openIndex()
}

/** The records whose stored content holds `query`, as "like %query%" selects them, by conversation, newest first. */
export function findContentHits(query: string): Promise<FiledHits> {
  return openIndex().find(query)
}

/** Resolves once the index has taken in every write made so far. */
export function whenSearchIndexSettled(): Promise<void> {
  return isDatabaseOpen() ? openIndex().settled() : Promise.resolve()
}
