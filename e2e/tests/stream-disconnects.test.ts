import type { WebSocket } from 'playwright-core'
import { afterAll, beforeAll, expect, it } from 'vitest'
import { openChat, person, until, type Person } from '../support/people'
import { startRelay, type Relay } from '../support/relay'
import { startServer, type RunningServer } from '../support/server'
import { signIn } from '../support/session'

// A long stream of chat messages to a signed-in browser whose connection keeps
// being cut: whatever missed the live channel waits in the offline list, which
// the page reads after every reconnect. Each message must be stored once and
// the conversation must show them in the order they were sent.

const ADMIN = 'e2e-stream'
const MESSAGES = 10_000
const DROPS = 100
const MARK = 'stream#'

let server: RunningServer
let relay: Relay
let li: Person // receives, through the relay
let zhangId: number

const text = (seq: number) => `${MARK}${String(seq).padStart(5, '0')}`
const seqOf = (content: string) => Number(content.slice(MARK.length, MARK.length + 5))

// Through the admin channel: stored in the receiver's offline list and pushed
// live, without the per-user send limit.
async function push(seq: number): Promise<void> {
  const res = await fetch(`${server.url}/admin/push`, {
    method: 'POST',
    headers: { 'x-admin-token': ADMIN, 'content-type': 'application/json' },
    body: JSON.stringify({ uid: li.id, action: '0', sender: String(zhangId), format: '0', title: '{}', content: text(seq) }),
  })
  const answer = (await res.json()) as { code: number; message?: string }
  if (answer.code !== 200) throw new Error(`admin push ${seq}: ${answer.message ?? answer.code}`)
}

/** The stream's messages in the receiver's database, in the conversation's order: time, then the service's id. */
function stored(): Promise<{ messageId: number; content: string }[]> {
  return li.page.evaluate(
    ({ db, sender, mark }) =>
      new Promise<{ messageId: number; content: string; timestamp: number; id: number }[]>((done, fail) => {
        const open = indexedDB.open(db)
        open.onerror = () => fail(open.error)
        open.onsuccess = () => {
          const all = open.result.transaction('Messages').objectStore('Messages').getAll()
          all.onerror = () => fail(all.error)
          all.onsuccess = () =>
            done(
              (all.result as { messageId: number; content: string; sender: number; timestamp: number; id: number }[])
                .filter((m) => Number(m.sender) === sender && String(m.content).startsWith(mark))
                .sort((a, b) => a.timestamp - b.timestamp || Number(a.messageId) - Number(b.messageId) || a.id - b.id),
            )
        }
      }),
    { db: `zunoWeb_${li.id}`, sender: zhangId, mark: MARK },
  )
}

function storedCount(): Promise<number> {
  return li.page.evaluate(
    ({ db }) =>
      new Promise<number>((done, fail) => {
        const open = indexedDB.open(db)
        open.onerror = () => fail(open.error)
        open.onsuccess = () => {
          const count = open.result.transaction('Messages').objectStore('Messages').count()
          count.onsuccess = () => done(count.result)
          count.onerror = () => fail(count.error)
        }
      }),
    { db: `zunoWeb_${li.id}` },
  )
}

beforeAll(async () => {
  server = await startServer({ demo: true, adminToken: ADMIN })
  relay = await startRelay(server.port)
  zhangId = (await signIn(server.url, '13800000001', 'lumo123')).user.id
  li = await person(relay.url, '13800000002')
}, 120_000)

afterAll(async () => {
  await li?.browser.close()
  await relay?.close()
  await server?.stop()
})

it(`${DROPS} forced disconnects during a stream of ${MESSAGES} messages: each stored once, shown in order`, async () => {
  // Push channels of this page still open: each drop must cut a live one.
  const live = new Set<WebSocket>()
  let cut = 0
  li.page.on('websocket', (ws) => {
    live.add(ws)
    ws.on('close', () => {
      if (live.delete(ws)) cut++
    })
  })
  // Before each drop: the previous one was seen to close its channel, and a new one is up.
  let drops = 0
  const drop = async () => {
    await until('a push channel to cut', () => cut >= drops && live.size > 0, 30_000)
    drops++
    relay.dropAll()
  }
  // The channel opened with the page is not tracked: replace it by one that is.
  relay.dropAll()
  await until('a tracked push channel', () => live.size > 0, 30_000)

  const before = await storedCount()
  const started = Date.now()
  const every = MESSAGES / DROPS
  for (let seq = 0; seq < MESSAGES; seq++) {
    await push(seq)
    if (seq % every === every / 2) await drop()
  }
  const pushed = Date.now()
  await until(`${MESSAGES} messages stored`, async () => (await storedCount()) >= before + MESSAGES, 400_000).catch(async (e: Error) => {
    throw new Error(`${e.message}; stored ${(await storedCount()) - before}`)
  })
  await until(`${DROPS} push channels cut`, () => cut >= DROPS)
  console.log(`${cut} push channels cut; pushed in ${pushed - started} ms, all stored ${Date.now() - pushed} ms later`)

  const rows = await stored()
  expect(new Set(rows.map((r) => r.messageId)).size).toBe(rows.length)
  expect(rows.map((r) => seqOf(r.content))).toEqual(Array.from({ length: MESSAGES }, (_, seq) => seq))

  // The open conversation shows its newest page, in send order, ending with the last one sent.
  await openChat(li, zhangId)
  const entries = li.page.locator('.chat-messages .entry')
  await entries.filter({ hasText: text(MESSAGES - 1) }).waitFor()
  const shown = (await entries.allInnerTexts()).flatMap((t) => t.match(new RegExp(`${MARK}\\d{5}`, 'g')) ?? []).map(seqOf)
  expect(shown.length).toBeGreaterThan(1)
  expect(shown).toEqual(Array.from({ length: shown.length }, (_, i) => MESSAGES - shown.length + i))
}, 600_000)
