// Live ingest benchmark: a peer sends a burst of messages through the REST API, BENCH_SENDERS at a
// time; the receiver's client, signed in through the real sign-in page, takes them off the push
// channel. Measured for two views, the conversation list and the chat page of that conversation
// (every record is then shown and read at once): how long after the last send every message is
// stored, and the long tasks of the receiver's page. Baseline in the same run: the time the same
// page needs to put the same number of records into IndexedDB one transaction each.
import { spawn } from 'node:child_process'
import { createHash } from 'node:crypto'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { root, withChromium } from './support/chromium.mjs'

const BURST = Number(process.env.BENCH_BURST ?? 2000)
const SENDERS = Number(process.env.BENCH_SENDERS ?? 8)
const LONG_TASK_TARGET_MS = 100
const STORED_GOAL_MS = 1500
const RECEIVER = '13800000003'
const SENDER = '13800000004'
const PASSWORD = 'lumo123'
const serverBin = process.env.LUMO_SERVER_BIN ?? join(process.env.BUILD ?? join(root, 'build'), 'bin', 'lumo-server')

function startServer(data) {
  const child = spawn(serverBin, ['--listen', '127.0.0.1:0', '--data', data, '--ui', process.env.BENCH_UI_DIST ?? join(root, 'ui', 'dist'), '--demo',
    // The burst is far beyond a person's pace.
    '--limit', 'sends-per-minute=100000000'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  })
  return new Promise((resolve, reject) => {
    let out = ''
    child.stdout.on('data', (chunk) => {
      out += chunk
      const ready = /lumo-server listening on (http:\/\/\S+)/.exec(out)
      if (ready) resolve({ url: ready[1], child })
    })
    child.once('exit', (code) => reject(new Error(`lumo-server exited early (${code})`)))
  })
}

async function signIn(url, telephone) {
  const query = new URLSearchParams({ telephone: `+86${telephone}`, password: createHash('md5').update(PASSWORD).digest('hex') })
  const res = await fetch(`${url}/user/login?${query}`, { method: 'POST', headers: { 'x-app-type': '2' } })
  const body = await res.json()
  if (body.code !== 200) throw new Error(`sign-in of ${telephone} failed: ${JSON.stringify(body)}`)
  return { token: body.token, id: Number(body.data.id) }
}

async function sendBurst(url, from, to, label) {
  let next = 0
  const worker = async () => {
    while (next < BURST) {
      const i = next++
      const res = await fetch(`${url}/message`, {
        method: 'POST',
        headers: { 'access-token': from.token, 'content-type': 'application/json', 'x-app-type': '2' },
        body: JSON.stringify({ uid: to, format: 0, title: '{}', content: `${label} ${i} [微笑] 压测消息` }),
      })
      const answer = await res.json()
      if (answer.code !== 200) throw new Error(`send ${i}: ${JSON.stringify(answer)}`)
    }
  }
  await Promise.all(Array.from({ length: SENDERS }, worker))
}

// Counts the receiver's stored records straight from IndexedDB, without reading them: a read
// of thousands of rows would itself block the page being measured.
const storedCount = (page) =>
  page.evaluate(async () => {
    const names = (await indexedDB.databases()).map((d) => d.name).filter((n) => n && n !== 'lumo-bench-raw')
    let count = 0
    for (const name of names) {
      const db = await new Promise((ok, fail) => {
        const open = indexedDB.open(name)
        open.onsuccess = () => ok(open.result)
        open.onerror = () => fail(open.error)
      })
      if (db.objectStoreNames.contains('Messages')) {
        count += await new Promise((ok, fail) => {
          const req = db.transaction('Messages').objectStore('Messages').count()
          req.onsuccess = () => ok(req.result)
          req.onerror = () => fail(req.error)
        })
      }
      db.close()
    }
    return count
  })

async function measureBurst(page, url, sender, receiver, label, expected) {
  await page.evaluate(() => {
    window.__longTasks = []
    window.__observer?.disconnect()
    window.__observer = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__longTasks.push(e.duration)
    })
    window.__observer.observe({ type: 'longtask' })
  })
  const started = performance.now()
  await sendBurst(url, sender, receiver.id, label)
  const sent = performance.now()
  while ((await storedCount(page)) < expected) await new Promise((r) => setTimeout(r, 200))
  const stored = performance.now()
  // Let the list and page updates that follow the last record settle.
  await new Promise((r) => setTimeout(r, 1500))
  const tasks = await page.evaluate(() => window.__longTasks)
  return { sendMs: sent - started, ingestMs: stored - started, lagMs: stored - sent, tasks }
}

/** What the service still holds for the receiver, given 10 s for the last acknowledgements. */
async function offlineLeft(url, receiver) {
  const deadline = Date.now() + 10_000
  for (;;) {
    const res = await fetch(`${url}/message/lookup/offline`, { headers: { 'access-token': receiver.token, 'x-app-type': '2' } })
    const body = await res.json()
    if (body.code !== 200) throw new Error(`offline list: ${JSON.stringify(body)}`)
    if (body.data.length === 0 || Date.now() > deadline) return body.data.length
    await new Promise((r) => setTimeout(r, 500))
  }
}

function rawPuts(page, n) {
  return page.evaluate(async (n) => {
    const db = await new Promise((ok, fail) => {
      const open = indexedDB.open('lumo-bench-raw', 1)
      open.onupgradeneeded = () => open.result.createObjectStore('Messages', { keyPath: 'id', autoIncrement: true })
      open.onsuccess = () => ok(open.result)
      open.onerror = () => fail(open.error)
    })
    const t0 = performance.now()
    for (let i = 0; i < n; i++) {
      await new Promise((ok, fail) => {
        const tx = db.transaction('Messages', 'readwrite')
        tx.objectStore('Messages').put({ messageId: i, sender: 4, receiver: 3, content: `raw ${i}`, format: 0, timestamp: Date.now(), unread: 1 })
        tx.oncomplete = ok
        tx.onerror = () => fail(tx.error)
      })
    }
    const ms = performance.now() - t0
    db.close()
    indexedDB.deleteDatabase('lumo-bench-raw')
    return ms
  }, n)
}

// BENCH_PROFILE=1 prints the functions that took the most time in each phase.
async function startProfile(page) {
  const cdp = await page.context().newCDPSession(page)
  await cdp.send('Profiler.enable')
  await cdp.send('Profiler.start')
  return cdp
}

async function printProfile(cdp, phase) {
  const { profile } = await cdp.send('Profiler.stop')
  await cdp.detach()
  console.log(`  most time (self) while the ${phase} ingested:`)
  const self = new Map()
  const byId = new Map(profile.nodes.map((n) => [n.id, n]))
  const dt = profile.timeDeltas
  profile.samples.forEach((id, i) => {
    const { functionName, url, lineNumber } = byId.get(id).callFrame
    const key = `${functionName || '(anonymous)'} ${url.split('/').pop()}:${lineNumber + 1}`
    self.set(key, (self.get(key) ?? 0) + (dt[i] ?? 0) / 1000)
  })
  for (const [key, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)) console.log(`    ${ms.toFixed(0).padStart(7)} ms  ${key}`)
}

const verdict = (met) => (met ? 'met' : 'NOT met')

function report(list, chat, rawMs, offline) {
  const f = (v) => `${v.toFixed(0)} ms`
  const line = (name, r) => {
    const longest = Math.max(0, ...r.tasks)
    const over = r.tasks.filter((d) => d > LONG_TASK_TARGET_MS).length
    console.log(`  ${name}`)
    console.log(`    stored ${f(r.lagMs)} after the last send (goal ≤ ${STORED_GOAL_MS} ms: ${verdict(r.lagMs <= STORED_GOAL_MS)})`)
    console.log(`    long tasks over ${LONG_TASK_TARGET_MS} ms: ${over} (goal 0: ${verdict(over === 0)}); ${r.tasks.length} long tasks, longest ${f(longest)}`)
    console.log(`    all stored ${f(r.ingestMs)} after the first send (sent in ${f(r.sendMs)}), ratio to raw puts ${(r.ingestMs / rawMs).toFixed(1)}x`)
  }
  console.log(`live burst: ${BURST} messages pushed to a signed-in client by ${SENDERS} senders (baseline: ${BURST} raw IndexedDB puts, ${f(rawMs)})`)
  line('conversation list shown:', list)
  line('chat page of that conversation open:', chat)
  console.log(`  offline list empty after the bursts: ${offline === 0 ? 'yes' : `NO (${offline} left)`}`)
  if (offline !== 0) process.exitCode = 1
}

const data = await mkdtemp(join(tmpdir(), 'lumo-bench-burst-'))
const { url, child } = await startServer(data)
try {
  const receiver = await signIn(url, RECEIVER)
  const sender = await signIn(url, SENDER)
  await withChromium(async (context) => {
    const page = context.pages()[0] ?? (await context.newPage())
    page.setDefaultTimeout(120_000)
    await page.goto(`${url}/login`)
    await page.locator('input[name="telephone"]').fill(RECEIVER)
    await page.locator('input[name="password"]').fill(PASSWORD)
    await page.getByRole('button', { name: '登录' }).click()
    await page.waitForURL((u) => u.pathname === '/')
    await page.locator('.record-list').waitFor()
    const before = await storedCount(page)

    const listProfiler = process.env.BENCH_PROFILE ? await startProfile(page) : null
    const list = await measureBurst(page, url, sender, receiver, 'list', before + BURST)
    if (listProfiler) await printProfile(listProfiler, 'conversation list')
    await page.locator(`.record-item[data-sender="${sender.id}"][data-action="0"]`).click()
    await page.waitForURL((u) => u.pathname === '/chat/group-chat')
    await new Promise((r) => setTimeout(r, 1500))
    const profiler = process.env.BENCH_PROFILE ? await startProfile(page) : null
    const chat = await measureBurst(page, url, sender, receiver, 'chat', before + 2 * BURST)
    if (profiler) await printProfile(profiler, 'chat page')
    const rawMs = await rawPuts(page, BURST)
    report(list, chat, rawMs, await offlineLeft(url, receiver))
  })
} finally {
  child.kill('SIGTERM')
  await rm(data, { recursive: true, force: true })
}
