import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { entry, localRows, openChat, person, rest, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'

// Bursts of live messages reaching 李四's open chat with 张三: what 李四's browser stores and
// shows when the service delivers them out of time order, when his page reloads in the middle
// of a burst, and what his offline list still holds afterwards.

const ADMIN_TOKEN = 'e2e-live-burst'

let server: RunningServer
let zhang: Person // writes
let li: Person // reads, with the chat open
const burstIds: number[] = []

interface StoredRow {
  id: number
  messageId: number
  timestamp: number
  content: string
}

const chat = (p: Person) => p.page.locator('.chat-messages')

/** A message to 李四 as the service pushes it, with the id and time chosen here. */
async function pushToLi(id: number, timestamp: number, content: string): Promise<void> {
  const res = await fetch(`${server.url}/admin/push`, {
    method: 'POST',
    headers: { 'x-admin-token': ADMIN_TOKEN, 'content-type': 'application/json' },
    body: JSON.stringify({
      uid: li.id,
      id,
      timestamp,
      action: '0',
      sender: String(zhang.id),
      receiver: String(li.id),
      content,
      format: '0',
      title: '{}',
    }),
  })
  const body = (await res.json()) as { code: number }
  expect(body.code).toBe(200)
}

/** The same order on every run: a shuffle driven by a fixed seed. */
function shuffled<T>(items: readonly T[], seed: number): T[] {
  const out = [...items]
  let state = seed
  for (let i = out.length - 1; i > 0; i--) {
    state = (state * 1103515245 + 12345) % 2 ** 31
    const j = state % (i + 1)
    ;[out[i], out[j]] = [out[j], out[i]]
  }
  return out
}

/** Texts of the open chat that carry `marker`, top to bottom. */
async function shownWith(p: Person, marker: string): Promise<string[]> {
  const texts = await chat(p).locator('.entry').allInnerTexts()
  return texts.map((t) => new RegExp(`${marker}\\d+`).exec(t)?.[0]).filter((t): t is string => t !== undefined)
}

/** 李四's stored records whose content carries `marker`. */
async function storedWith(marker: string): Promise<StoredRow[]> {
  return (await localRows<StoredRow>(li, 'Messages')).filter((r) => String(r.content).startsWith(marker))
}

const byDisplayOrder = (a: StoredRow, b: StoredRow) => a.timestamp - b.timestamp || a.messageId - b.messageId || a.id - b.id

/** Each service id stored exactly once. */
function copiesOf(rows: StoredRow[]): Map<number, number> {
  const copies = new Map<number, number>()
  for (const row of rows) copies.set(row.messageId, (copies.get(row.messageId) ?? 0) + 1)
  return copies
}

beforeAll(async () => {
  // A burst is far beyond a person's pace of sending.
  server = await startServer({ demo: true, adminToken: ADMIN_TOKEN, limits: { 'sends-per-minute': 100_000 } })
  zhang = await person(server.url, '13800000001')
  li = await person(server.url, '13800000002')
  await rest(server.url, zhang.api, 'POST', '/message', { uid: li.id, content: '开场', format: 0, title: '{}' })
  await entry(li, zhang.id).waitFor()
  await openChat(li, zhang.id)
  await chat(li).locator('.entry', { hasText: '开场' }).waitFor()
}, 120_000)

afterAll(async () => {
  await zhang?.browser.close()
  await li?.browser.close()
  await server?.stop()
})

describe('a burst delivered out of time order', () => {
  // Service ids far above the ones the service hands out, so the two never meet.
  const FIRST_ID = 9_000_000_000
  const SIZE = 40

  it.each([
    {
      name: 'time running opposite to the ids',
      marker: '逆序',
      ids: Array.from({ length: SIZE }, (_, i) => FIRST_ID + i),
      ranks: Array.from({ length: SIZE }, (_, i) => SIZE - 1 - i),
    },
    {
      name: 'ids and times shuffled apart',
      marker: '乱序',
      ids: shuffled(
        Array.from({ length: SIZE }, (_, i) => FIRST_ID + 1000 + i),
        7,
      ),
      ranks: shuffled(
        Array.from({ length: SIZE }, (_, i) => i),
        11,
      ),
    },
  ])('$name: shown in time order, each stored once, the entry previews the newest', async ({ marker, ids, ranks }) => {
    // Later than everything the chat shows so far, a millisecond apart: what is sent after them is newer.
    const start = Date.now() + 1
    const sent = ids.map((id, i) => ({ id, timestamp: start + ranks[i], text: `${marker}${ranks[i]}` }))
    await Promise.all(sent.map((m) => pushToLi(m.id, m.timestamp, m.text)))
    burstIds.push(...ids)

    const inTimeOrder = [...sent].sort((a, b) => a.timestamp - b.timestamp).map((m) => m.text)
    await until(`${SIZE} records shown`, async () => (await shownWith(li, marker)).length >= SIZE).catch(async (e: Error) => {
      throw new Error(`${e.message}; shown: ${JSON.stringify(await shownWith(li, marker))}`)
    })
    expect(await shownWith(li, marker)).toEqual(inTimeOrder)
    const copies = copiesOf(await storedWith(marker))
    expect(ids.map((id) => copies.get(id))).toEqual(ids.map(() => 1))
    await entry(li, zhang.id)
      .locator('.record-preview', { hasText: inTimeOrder.at(-1) })
      .waitFor()
  })
})

describe('local ids and service ids', () => {
  it("records whose local ids are earlier records' service ids are each shown, in time order", async () => {
    const SIZE = 20
    const newestLocal = Math.max(...(await localRows<StoredRow>(li, 'Messages')).map((r) => r.id))
    // The earlier records take the next SIZE local ids; their service ids are the SIZE after those,
    // which the later records get as local ids.
    const start = Date.now() + 1
    const earlier = Array.from({ length: SIZE }, (_, i) => ({ id: newestLocal + SIZE + 1 + i, timestamp: start + i, text: `先到${i}` }))
    for (const m of earlier) await pushToLi(m.id, m.timestamp, m.text)
    await until('the earlier records stored', async () => (await storedWith('先到')).length === SIZE)
    const later = Array.from({ length: SIZE }, (_, i) => ({ id: 9_100_000_000 + i, timestamp: start + SIZE + i, text: `后到${i}` }))
    for (const m of later) await pushToLi(m.id, m.timestamp, m.text)
    burstIds.push(...earlier.map((m) => m.id), ...later.map((m) => m.id))
    await until('the later records stored', async () => (await storedWith('后到')).length === SIZE)
    const expected = [...earlier, ...later].map((m) => m.text)
    const shown = async () => (await chat(li).locator('.entry').allInnerTexts()).flatMap((t) => /(先到|后到)\d+/.exec(t)?.[0] ?? [])
    await until('every record shown', async () => (await shown()).length === expected.length).catch(() => undefined)
    expect(await shown()).toEqual(expected)
  })
})

describe('a page reload in the middle of a burst', () => {
  const SIZE = 300
  const IN_FLIGHT = 8
  const marker = '重载'

  it(`loses none of ${SIZE} messages: each stored once and shown in time order after the offline sync`, async () => {
    let next = 0
    const sending = Promise.all(
      Array.from({ length: IN_FLIGHT }, async () => {
        const ids: number[] = []
        while (next < SIZE) {
          const text = `${marker}${next++}`
          ids.push(Number(await rest(server.url, zhang.api, 'POST', '/message', { uid: li.id, content: text, format: 0, title: '{}' })))
        }
        return ids
      }),
    )
    await until('50 of the burst stored', async () => (await storedWith(marker)).length >= 50, 60_000)
    await li.page.reload()
    const ids = (await sending).flat()
    burstIds.push(...ids)
    expect(ids).toHaveLength(SIZE)

    await until(`${SIZE} stored`, async () => (await storedWith(marker)).length >= SIZE, 60_000)
    const rows = await storedWith(marker)
    const copies = copiesOf(rows)
    expect(ids.map((id) => copies.get(id))).toEqual(ids.map(() => 1))

    // The page shows the newest of them, in display order, ending with the newest.
    const inOrder = rows.sort(byDisplayOrder).map((r) => r.content)
    const tailShown = async () => {
      const shown = await shownWith(li, marker)
      return shown.length >= 20 && JSON.stringify(shown) === JSON.stringify(inOrder.slice(-shown.length))
    }
    await until('the newest shown in order', tailShown, 30_000).catch(() => undefined)
    const shown = await shownWith(li, marker)
    expect(shown.length).toBeGreaterThanOrEqual(20)
    expect(shown).toEqual(inOrder.slice(-shown.length))
  }, 180_000)

  it("leaves none of the bursts in 李四's offline list once they are stored", async () => {
    expect(burstIds).toHaveLength(2 * 40 + 2 * 20 + SIZE)
    const listed = async () => {
      const offline = await rest<{ id: number | string }[]>(server.url, li.api, 'GET', '/message/lookup/offline')
      const waiting = new Set(offline.map((m) => Number(m.id)))
      return burstIds.filter((id) => waiting.has(id))
    }
    await until('the bursts acknowledged', async () => (await listed()).length === 0, 30_000).catch(() => undefined)
    expect(await listed()).toEqual([])
  })
})
