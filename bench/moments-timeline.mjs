// Moments timeline benchmark: 10,000 picture moments of two friends posted through the service's
// routes, their reader signed in through the real page in headless Chromium. Times the moments page
// opening on its first page (from the service, then from the local cache), a forced reload, and
// paging on to the end of ten pages (longest task while paging), against the same first page read
// from the service and drawn as a plain list, in the same run.
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { root, withChromium } from './support/chromium.mjs'
import { startServer } from './support/server.mjs'

const MOMENTS = Number(process.env.BENCH_MOMENTS ?? 10_000)
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 7)
const PAGES = Number(process.env.BENCH_PAGES ?? 10)
const PAGE_SIZE = 20
const FIRST_PAGE_TARGET_MS = 150
const LONG_TASK_MS = 50
const build = process.env.BUILD ?? join(root, 'build')
const DIGEST = '308609dc8089d02366aef7ac58b95308' // lumo123, as the page sends it
// 张三 reads; 李四 and 王五 post.
const READER = '13800000001'
const AUTHORS = ['13800000002', '13800000003']
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAABQAAAAKCAIAAAA7N+mxAAAAFUlEQVR4nGM4YKlNNmIY1TyqmRACAFDa5CFysxBKAAAAAElFTkSuQmCC',
  'base64',
)

async function call(base, method, path, { token, body } = {}) {
  const headers = { 'x-app-type': '2' }
  if (token) headers['access-token'] = token
  if (body !== undefined) headers['content-type'] = 'application/json'
  const res = await fetch(`${base}${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) })
  const answer = await res.json()
  if (answer.code !== 200) throw new Error(`${method} ${path}: ${answer.message ?? answer.code}`)
  return answer
}

async function login(base, telephone) {
  const answer = await call(base, 'POST', `/user/login?telephone=%2B86${telephone}&password=${DIGEST}`)
  return { token: answer.token, id: Number(answer.data.id) }
}

async function upload(base, token, name) {
  const { data } = await call(base, 'GET', `/file/upload/sign?bucket=zuno-moment-space&name=${name}`, { token })
  const form = new FormData()
  for (const [k, v] of Object.entries(data.parameters)) form.append(k, v)
  form.append('file', new Blob([PNG], { type: 'image/png' }), name)
  const answer = await (await fetch(data.host, { method: 'POST', body: form })).json()
  if (answer.code !== 200) throw new Error(`upload ${name}: ${answer.message}`)
}

/** Runs `work(i)` for 0..n-1, `width` at a time. */
async function pool(n, width, work) {
  let next = 0
  await Promise.all(
    Array.from({ length: width }, async () => {
      while (next < n) await work(next++)
    }),
  )
}

const picture = (i) => ({ bucket: 'zuno-moment-space', image: `p${i % 3}.png`, thumb: `t${i % 3}.png`, ow: 20, oh: 10, tw: 20, th: 10 })

function post(base, token, text, pictures) {
  const items = Array.from({ length: pictures }, (_, k) => picture(k))
  return call(base, 'POST', '/moment', {
    token,
    body: {
      type: pictures === 1 ? 0 : 4,
      visibleType: 0,
      text,
      content: JSON.stringify(pictures === 1 ? items[0] : items),
      metadata: JSON.stringify({ device: '', location: {} }),
    },
  })
}

/** The moments, one to nine pictures each; the reader's offline list of their notices emptied. */
async function seed(base) {
  const authors = await Promise.all(AUTHORS.map((t) => login(base, t)))
  for (let i = 0; i < 3; i++) for (const kind of ['p', 't']) await upload(base, authors[0].token, `${kind}${i}.png`)
  await pool(MOMENTS, 8, (i) => post(base, authors[i % authors.length].token, `第${i}条朋友圈：今天也是好天气`, (i % 9) + 1))
  const reader = await login(base, READER)
  const { page } = await call(base, 'GET', '/moment/timeline/0', { token: reader.token })
  if (page.count !== MOMENTS) throw new Error(`the reader's timeline holds ${page.count} moments, not ${MOMENTS}`)
  for (;;) {
    const { data } = await call(base, 'GET', '/message/lookup/offline', { token: reader.token })
    if (!data.length) break
    await call(base, 'POST', '/message/receive/all', { token: reader.token })
  }
  return { reader, authors }
}

// In the page: clicks, then waits (between tasks) until at least `n` cards are drawn, the first
// holding `text`, and one frame more; answers the milliseconds from the click.
const timedInPage = ({ click, n, text }) =>
  new Promise((done) => {
    const channel = new MessageChannel()
    const holds = () => {
      const cards = document.querySelectorAll('.moment-card')
      return cards.length >= n && (text === undefined || cards[0].textContent.includes(text))
    }
    const t0 = performance.now()
    document.querySelector(click).click()
    channel.port1.onmessage = () => {
      if (!holds()) return channel.port2.postMessage(0)
      requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0)))
    }
    channel.port2.postMessage(0)
  })

// In the page: scrolls the list to its end `pages` times, each time waiting for the next page's
// cards; answers the median milliseconds per page.
const pagingInPage = ({ pages, size }) =>
  new Promise((done) => {
    const list = document.querySelector('[data-moments-page]')
    const times = []
    let wanted = document.querySelectorAll('.moment-card').length + size
    let t0 = 0
    const next = () => {
      t0 = performance.now()
      list.scrollTop = list.scrollHeight
      list.dispatchEvent(new Event('scroll'))
      wait()
    }
    const channel = new MessageChannel()
    const wait = () => channel.port2.postMessage(0)
    channel.port1.onmessage = () => {
      if (document.querySelectorAll('.moment-card').length < wanted) return wait()
      requestAnimationFrame(() =>
        setTimeout(() => {
          times.push(performance.now() - t0)
          wanted += size
          if (times.length < pages) next()
          else done([...times].sort((a, b) => a - b)[Math.floor(times.length / 2)])
        }),
      )
    }
    next()
  })

// In the page: the first page read from the service and drawn as a plain list of text and thumbnails.
const plainListInPage = async ({ token }) => {
  const t0 = performance.now()
  const answer = await (await fetch('/moment/timeline/0', { headers: { 'access-token': token } })).json()
  const host = document.body.appendChild(document.createElement('div'))
  host.replaceChildren(
    ...answer.data.map((m) => {
      const row = document.createElement('div')
      const text = document.createElement('p')
      text.textContent = m.text
      row.append(text)
      const content = JSON.parse(m.content)
      for (const item of Array.isArray(content) ? content : [content]) {
        const img = document.createElement('img')
        img.width = img.height = 100
        img.src = `/file/${item.bucket}/${item.thumb}`
        row.append(img)
      }
      return row
    }),
  )
  return new Promise((done) =>
    requestAnimationFrame(() =>
      setTimeout(() => {
        const ms = performance.now() - t0
        host.remove()
        done(ms)
      }),
    ),
  )
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

async function measure(base, { reader, authors }) {
  return withChromium(async (context) => {
    const page = context.pages()[0] ?? (await context.newPage())
    await page.addInitScript(() => {
      window.__longest = 0
      window.__long = 0
      new PerformanceObserver((list) =>
        list.getEntries().forEach((e) => {
          window.__longest = Math.max(window.__longest, e.duration)
          window.__long += 1
        }),
      ).observe({ type: 'longtask', buffered: true })
    })
    await page.goto(`${base}/login`)
    await page.locator('input[name="telephone"]').fill(READER)
    await page.locator('input[name="password"]').fill('lumo123')
    await page.getByRole('button', { name: '登录' }).click()
    await page.waitForURL((url) => url.pathname === '/', { timeout: 120_000 })
    await page.locator('.record-list').waitFor()

    const menu = (title) => `.menu-bar [title="${title}"]`
    const fromService = await page.evaluate(timedInPage, { click: menu('朋友圈'), n: PAGE_SIZE })
    const cached = []
    const reloaded = []
    const plain = []
    for (let round = 0; round < ROUNDS; round++) {
      await page.locator(menu('聊天')).click()
      await page.locator('[data-moments-page]').waitFor({ state: 'detached' })
      cached.push(await page.evaluate(timedInPage, { click: menu('朋友圈'), n: PAGE_SIZE }))
      const marker = `第${round}轮新发的朋友圈`
      await post(base, authors[0].token, marker, 9)
      reloaded.push(await page.evaluate(timedInPage, { click: '[data-moment-refresh]', n: PAGE_SIZE, text: marker }))
      plain.push(await page.evaluate(plainListInPage, { token: reader.token }))
    }
    await page.evaluate(() => {
      window.__longest = 0
      window.__long = 0
    })
    const perPage = await page.evaluate(pagingInPage, { pages: PAGES, size: PAGE_SIZE })
    const paging = await page.evaluate(() => ({ longest: window.__longest, count: window.__long }))
    return { fromService, cachedMs: median(cached), reloadMs: median(reloaded), plainMs: median(plain), perPage, paging }
  })
}

const data = await mkdtemp(join(tmpdir(), 'lumo-bench-moments-'))
let lumo
try {
  lumo = await startServer(join(build, 'bin', 'lumo-server'), [
    '--listen',
    '127.0.0.1:0',
    '--data',
    data,
    '--ui',
    join(root, 'ui', 'dist'),
    '--demo',
    '--light-password-hash',
  ])
  const seeded = await seed(lumo.url)
  const r = await measure(lumo.url, seeded)

  const f = (v) => `${v.toFixed(1)} ms`
  const met = (v) => `target ${FIRST_PAGE_TARGET_MS} ms: ${v <= FIRST_PAGE_TARGET_MS ? 'met' : 'NOT met'}`
  console.log(`moments timeline: ${MOMENTS} moments of 1 to 9 pictures (medians of ${ROUNDS})`)
  console.log(`  first page, from the service (first open): ${f(r.fromService)}   ${met(r.fromService)}`)
  console.log(`  first page, reopened from the local cache: ${f(r.cachedMs)}   ${met(r.cachedMs)}`)
  console.log(
    `  first page, forced reload from the service: ${f(r.reloadMs)}   the same page as a plain list: ${f(r.plainMs)}   ratio ${(r.reloadMs / r.plainMs).toFixed(1)}x   ${met(r.reloadMs)}`,
  )
  console.log(
    `  paging on, ${PAGES} pages of ${PAGE_SIZE}: ${f(r.perPage)} a page; long tasks: ${r.paging.count}, longest ${f(r.paging.longest)}   (goal: none over ${LONG_TASK_MS} ms)`,
  )
} finally {
  await lumo?.stop()
  await rm(data, { recursive: true, force: true })
}
