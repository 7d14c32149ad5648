// Group page benchmark: a group of 500 members built through the service's own routes (sign-ups,
// friendships, creation and invitations), its owner signed in through the real page in headless
// Chromium. Times opening the group page until the member grid is drawn and opening every member
// ("查看更多群成员"), against a friend's page from the same list and the same members drawn as plain
// tiles, in the same run. (The service's fan-out to 500 members is server-group-fanout's.)
import { createHash } from 'node:crypto'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { root, withChromium } from './support/chromium.mjs'
import { startServer } from './support/server.mjs'

const MEMBERS = Number(process.env.BENCH_MEMBERS ?? 500)
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 7)
const OPEN_TARGET_MS = 100
// The group page shows this many members until "查看更多群成员".
const FIRST_TILES = 19
const INVITE_BATCH = 100
// Two groups of the same members, opened in turn.
const GROUP_NAMES = ['五百人群甲', '五百人群乙']
const build = process.env.BUILD ?? join(root, 'build')
const ADMIN = 'bench-group-page'
const PASSWORD = 'bench123'
const digest = createHash('md5').update(PASSWORD, 'utf8').digest('hex')
const SURNAMES = '周吴郑冯陈褚卫蒋沈韩杨朱秦尤许何吕施曹严华金魏陶姜谢邹喻柏窦章云苏潘葛奚范彭鲁'
const GIVEN = '明磊浩婷晨云东涛悦冰帆琳川佳诺静薇雨阳雪文鑫然宁婉凯晓松琪舒晴越'

async function call(base, method, path, { token, admin, body } = {}) {
  const headers = { 'x-app-type': '2' }
  if (token) headers['access-token'] = token
  if (admin) headers['x-admin-token'] = ADMIN
  if (body !== undefined) headers['content-type'] = 'application/json'
  const res = await fetch(`${base}${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) })
  const answer = await res.json()
  if (answer.code !== 200) throw new Error(`${method} ${path}: ${answer.message ?? answer.code}`)
  return answer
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

/** A new account through the sign-up routes, its code read from the service's outbox. */
async function signUp(base, i) {
  const telephone = `+86137${String(i).padStart(8, '0')}`
  const phone = encodeURIComponent(telephone)
  const { data: request } = await call(base, 'GET', `/code/register/${phone}`)
  await call(base, 'GET', `/sms/send?phone=${phone}&code=${request}`)
  const { data: code } = await call(base, 'GET', `/admin/sms?phone=${phone}`, { admin: true })
  const name = SURNAMES[i % SURNAMES.length] + GIVEN[Math.floor(i / SURNAMES.length) % GIVEN.length] + (i % 10)
  const answer = await call(base, 'POST', '/user/register', { body: { name, telephone, password: digest, code } })
  return { id: Number(answer.data.id), token: answer.token, telephone }
}

/** The owner, the members as the owner's friends, and two groups of all of them. */
async function seed(base) {
  const owner = await signUp(base, 0)
  const members = new Array(MEMBERS - 1)
  await pool(MEMBERS - 1, 8, async (i) => {
    const m = (members[i] = await signUp(base, i + 1))
    await call(base, 'POST', `/friend/apply/${owner.id}?message=bench`, { token: m.token })
    await call(base, 'POST', '/friend/accept', { token: owner.token, body: { uid: m.id } })
  })
  const ids = members.map((m) => m.id)
  const groups = []
  for (const name of GROUP_NAMES) {
    const { data } = await call(base, 'POST', '/group', { token: owner.token, body: { name, idList: ids.slice(0, INVITE_BATCH) } })
    for (let at = INVITE_BATCH; at < ids.length; at += INVITE_BATCH)
      await call(base, 'POST', '/group/invite', { token: owner.token, body: { groupId: data, idList: ids.slice(at, at + INVITE_BATCH) } })
    groups.push({ id: Number(data), name })
  }
  return { owner, members, groups }
}

// In the page: clicks, then waits (between tasks, not timers) until every condition holds (at least
// `n` elements match `selector`, with `text` in them when given) and one frame more has been drawn;
// answers the milliseconds from the click.
const timedInPage = ({ click, until }) =>
  new Promise((done) => {
    const channel = new MessageChannel()
    const holds = ({ selector, n, text }) =>
      [...document.querySelectorAll(selector)].filter((e) => text === undefined || e.textContent.includes(text)).length >= n
    const t0 = performance.now()
    document.querySelector(click).click()
    channel.port1.onmessage = () => {
      if (!until.every(holds)) return channel.port2.postMessage(0)
      requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0)))
    }
    channel.port2.postMessage(0)
  })
// In the page: the group's members read from IndexedDB with their users and drawn as plain tiles;
// answers the whole and the drawing alone.
const plainTilesInPage = ({ db, groupId }) =>
  new Promise((done, fail) => {
    const t0 = performance.now()
    const open = indexedDB.open(db)
    open.onerror = () => fail(open.error)
    open.onsuccess = () => {
      const tx = open.result.transaction(['Members', 'Users'])
      const members = tx.objectStore('Members').getAll()
      members.onsuccess = () => {
        const rows = members.result.filter((m) => m.groupId === groupId && !m.remove)
        const users = tx.objectStore('Users')
        const names = new Map()
        let left = rows.length
        if (left === 0) return done({ ms: performance.now() - t0, drawMs: 0, tiles: 0 })
        for (const m of rows) {
          const user = users.get(m.uid)
          user.onsuccess = () => {
            names.set(m.uid, user.result?.name ?? m.name)
            if (--left === 0) draw()
          }
        }
        const draw = () => {
          const t1 = performance.now()
          const host = document.body.appendChild(document.createElement('div'))
          host.style.cssText = 'display:flex;flex-wrap:wrap;width:600px'
          host.replaceChildren(
            ...rows.map((m) => {
              const tile = document.createElement('div')
              tile.style.cssText = 'width:60px;height:80px'
              const img = document.createElement('img')
              img.width = img.height = 40
              img.src = `/file/zuno-user-icon/${m.uid}`
              const label = document.createElement('span')
              label.textContent = m.alias || names.get(m.uid)
              tile.append(img, label)
              return tile
            }),
          )
          requestAnimationFrame(() =>
            setTimeout(() => {
              const end = performance.now()
              host.remove()
              done({ ms: end - t0, drawMs: end - t1, tiles: rows.length })
            }),
          )
        }
      }
    }
  })

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

async function measurePage(base, { owner, groups }) {
  return withChromium(async (context) => {
    const page = context.pages()[0] ?? (await context.newPage())
    await page.addInitScript(() => {
      window.__longest = 0
      new PerformanceObserver((list) =>
        list.getEntries().forEach((e) => (window.__longest = Math.max(window.__longest, e.duration))),
      ).observe({
        type: 'longtask',
        buffered: true,
      })
    })
    const acknowledged = page.waitForRequest((r) => r.url().includes('/message/receive/all'), { timeout: 300_000 })
    await page.goto(`${base}/login`)
    await page.locator('input[name="telephone"]').fill(owner.telephone.replace('+86', ''))
    await page.locator('input[name="password"]').fill(PASSWORD)
    await page.getByRole('button', { name: '登录' }).click()
    await page.waitForURL((url) => url.pathname === '/', { timeout: 120_000 })
    // The friend requests that built the bench wait in the offline list: let the start-up take them.
    await acknowledged
    await page.locator('.menu-bar [title="通讯录"]').click()
    const groupRow = (g) => `.friend-list .group-row[data-fid="${g.id}"]`
    const friendRow = (m) => `.friend-list .user-row[data-fid="${m.id}"]`
    for (const g of groups) await page.locator(groupRow(g)).waitFor({ timeout: 120_000 })
    // The side list draws only the rows in view: the friends' pages are those of the first two shown.
    await until(async () => (await page.locator('.friend-list .user-row').count()) >= 2)
    const friends = (await page.locator('.friend-list .user-row').evaluateAll((rows) => rows.slice(0, 2).map((r) => r.dataset.fid))).map(
      (id) => ({
        id: Number(id),
      }),
    )

    // The pages stay alive between visits: each open shows another group (or friend) than the last.
    const tiles = '[data-group-page] [data-member-uid]'
    const shows = (g) => [
      { selector: '[data-group-page] .info-name', n: 1, text: g.name },
      { selector: tiles, n: Math.min(FIRST_TILES, MEMBERS) },
    ]
    // Long tasks are counted while the group page opens and draws, not during the baselines.
    let longest = { open: 0, all: 0 }
    const open = [],
      all = [],
      friendPage = [],
      plainRead = [],
      plain = []
    let drawnTiles = 0
    for (let round = 0; round < ROUNDS; round++) {
      for (const [k, g] of groups.entries()) {
        const longestOf = async (step) => {
          await page.evaluate(() => (window.__longest = 0))
          const ms = await step()
          return [ms, await page.evaluate(() => window.__longest)]
        }
        const [openMs, openTask] = await longestOf(() => page.evaluate(timedInPage, { click: groupRow(g), until: shows(g) }))
        const [allMs, allTask] = await longestOf(() =>
          page.evaluate(timedInPage, { click: '[data-member-more]', until: [{ selector: tiles, n: MEMBERS }] }),
        )
        open.push(openMs)
        all.push(allMs)
        longest = { open: Math.max(longest.open, openTask), all: Math.max(longest.all, allTask) }
        await page.locator('[data-member-more]').click()
        await until(async () => (await page.locator(tiles).count()) === FIRST_TILES)
        const friend = friends[k]
        friendPage.push(
          await page.evaluate(timedInPage, {
            click: friendRow(friend),
            until: [{ selector: '.user-detail', n: 1, text: `ID:${friend.id}` }],
          }),
        )
        const drawn = await page.evaluate(plainTilesInPage, { db: `zunoWeb_${owner.id}`, groupId: g.id })
        plain.push(drawn.drawMs)
        plainRead.push(drawn.ms)
        drawnTiles = drawn.tiles
      }
    }
    if (drawnTiles !== MEMBERS) throw new Error(`the group holds ${drawnTiles} members on the device, not ${MEMBERS}`)
    return {
      openMs: median(open),
      allMs: median(all),
      friendPageMs: median(friendPage),
      plainMs: median(plain),
      plainReadMs: median(plainRead),
      longestTask: longest,
    }
  })
}

async function until(probe, ms = 30_000) {
  const deadline = Date.now() + ms
  while (!(await probe())) {
    if (Date.now() > deadline) throw new Error('the group page did not follow')
    await new Promise((r) => setTimeout(r, 20))
  }
}

const data = await mkdtemp(join(tmpdir(), 'lumo-bench-group-'))
const limits = ['lookups-per-minute=1000000', 'sms-per-address-hourly=1000000', 'friend-requests-per-hour=1000000'].flatMap((l) => [
  '--limit',
  l,
])
let lumo
try {
  lumo = await startServer(join(build, 'bin', 'lumo-server'), [
    '--listen',
    '127.0.0.1:0',
    '--data',
    data,
    '--ui',
    join(root, 'ui', 'dist'),
    '--admin-token',
    ADMIN,
    '--light-password-hash',
    ...limits,
  ])
  const page = await measurePage(lumo.url, await seed(lumo.url))

  const f = (v) => `${v.toFixed(1)} ms`
  const met = (v, target) => `target ${target} ms: ${v <= target ? 'met' : 'NOT met'}`
  console.log(`group page: a group of ${MEMBERS} members (medians of ${ROUNDS})`)
  console.log(
    `  open the group page, first ${FIRST_TILES} members drawn: ${f(page.openMs)}   a friend's page from the same list: ${f(page.friendPageMs)}   ratio ${(page.openMs / page.friendPageMs).toFixed(1)}x   ${met(page.openMs, OPEN_TARGET_MS)}`,
  )
  console.log(
    `  "查看更多群成员", all ${MEMBERS} drawn:          ${f(page.allMs)}   the same members drawn as plain tiles: ${f(page.plainMs)}   ratio ${(page.allMs / page.plainMs).toFixed(1)}x`,
  )
  console.log(`    plain tiles, the members read from IndexedDB first: ${f(page.plainReadMs)}`)
  console.log(
    `  longest task opening the page: ${f(page.longestTask.open)}, drawing all members: ${f(page.longestTask.all)}   (goal: none over 100 ms)`,
  )
} finally {
  await lumo?.stop()
  await rm(data, { recursive: true, force: true })
}
