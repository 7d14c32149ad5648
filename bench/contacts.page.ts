// Runs inside headless Chromium: a contact list of 2,000 friends (a fifth of them colleagues with a
// department line) shown by the address book's side list. Times its first render (read, letter
// groups, rendered) and the name search per keystroke typed into the search box, each against a
// plain baseline in the same run: the same rows read straight from IndexedDB and rendered as one
// flat list; and the read and the letter grouping alone against a raw read and a plain sort.
import { createApp, h, type App } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import { closeDatabase, InitializeTable, type Row } from '@/db'
import { table } from '@/db/connection'
import { groupByLetter } from '@/messaging/composer/picker'
import { bus } from '@/shell/bus'
import { landed } from '@/shell/features'
import { store, storeKey } from '@/shell/store'
import { displayName, findFriends, organizationLine } from '@/social/contacts'
import FriendList from '@/social/contacts/views/friendList/FriendList.vue'
import { contactLayout } from '@/social/contacts/views/friendList/contactItems'
import { letterSections } from '@/social/contacts/views/friendList/contactRows'
import { median, signInFresh, timed } from './support/corpus'

const ROUNDS = 5
const SURNAMES = '王李张刘陈杨赵黄周吴徐孙胡朱高林何郭马罗梁宋郑谢韩唐冯于董萧程曹袁邓许傅沈曾彭吕'
const GIVEN = '伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚桂'
const QUERY = '王秀英'

function friend(i: number): Row {
  const latin = i % 10 === 9
  const name = latin ? `Tom ${i}` : `${SURNAMES[i % SURNAMES.length]}${GIVEN[(i * 7) % GIVEN.length]}${GIVEN[(i * 13) % GIVEN.length]}`
  return { id: 100 + i, name, alias: i % 17 === 0 ? `备注${i}` : '', telephone: `+86139${String(i).padStart(8, '0')}`, remove: 0, disturb: 0 }
}

function member(i: number): Row {
  return { id: 1 + i, uid: 100 + i, departmentId: 1 + (i % 30), organizationId: 1, organizationName: 'Lumo 科技', departName: `部门 ${i % 30}`, title: '工程师', remove: 0 }
}

// Yields to the event loop without a timer's clamping, so a wait ends right after the work does.
const channel = new MessageChannel()
const yieldTask = () => new Promise<void>((done) => ((channel.port1.onmessage = () => done()), channel.port2.postMessage(0)))

const ENTRIES = landed('groups') ? (['newFriends', 'createGroup'] as const) : (['newFriends'] as const)

interface Expected {
  height: string
  firstUser: string
}

/** What the side list shows for the friends matching `query`: the height of all its items and its first user. */
function expectedFor(rows: Row[], me: number, query: string): Expected {
  const needle = query.toLowerCase()
  const hits = rows.filter((u) => [u.name, u.alias].some((t) => typeof t === 'string' && t.toLowerCase().includes(needle)))
  const { items, tops } = contactLayout(ENTRIES, [], letterSections(hits, me))
  const first = items.find((item) => item.kind === 'user')
  return { height: `${tops.at(-1)}px`, firstUser: first?.kind === 'user' ? String(first.user.id) : '' }
}

/** Until the side list in `host` shows what `expected` says. */
async function untilShown(host: HTMLElement, expected: Expected): Promise<void> {
  const shown = () => ({
    height: host.querySelector<HTMLElement>('.friend-window')?.style.height,
    firstUser: host.querySelector<HTMLElement>('.user-row')?.dataset.fid ?? '',
  })
  const deadline = performance.now() + 30_000
  for (let now = shown(); now.height !== expected.height || now.firstUser !== expected.firstUser; now = shown()) {
    if (performance.now() > deadline) throw new Error(`the side list shows ${JSON.stringify(now)}, not ${JSON.stringify(expected)}`)
    await yieldTask()
  }
}

function mountList(host: HTMLElement): App {
  const page = { render: () => null }
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/contact', component: page },
      { name: 'uinfo', path: '/contact/uinfo', component: page },
      { name: 'newFriend', path: '/contact/new-friends', component: page },
      { path: '/contact/ginfo', component: page },
    ],
  })
  void router.push('/contact')
  const app = createApp({ render: () => h(FriendList) })
  app.use(router)
  app.use(store, storeKey)
  app.mount(host)
  return app
}

const flatRow = (user: Row) =>
  h('li', { class: 'contact' }, [
    h('span', { class: 'avatar' }),
    h('span', { class: 'name' }, displayName(user)),
    h('span', { class: 'line' }, organizationLine(user)),
  ])

/** Baseline: the rows as one flat list, mounted, laid out and taken down again. */
function renderFlat(host: HTMLElement, rows: Row[]): void {
  const app = createApp({ render: () => h('ul', rows.map(flatRow)) })
  app.mount(host)
  void host.scrollHeight
  app.unmount()
}

const rawRows = () => table('Users').toArray()
const rawMatch = (query: string) => (u: Row) => String(u.name).includes(query) || String(u.alias).includes(query)

function box(): HTMLElement {
  const host = document.createElement('div')
  host.style.cssText = 'height:600px;width:280px;display:flex;flex-direction:column'
  return document.body.appendChild(host)
}

export async function run(friends: number) {
  const own = Number(`1${Date.now()}`)
  await signInFresh(own)
  const users = Array.from({ length: friends }, (_, i) => friend(i))
  await InitializeTable.insert(users, 'Users')
  await InitializeTable.insert(users.map(({ remove: _r, disturb: _d, ...rest }) => rest), 'Friends')
  await InitializeTable.insert(Array.from({ length: Math.floor(friends / 5) }, (_, i) => member(i * 5)), 'DepartmentMembers')

  // Long tasks of the side list's own work: those starting while it renders or follows a keystroke.
  const longTasks: PerformanceEntry[] = []
  const observer = new PerformanceObserver((list) => longTasks.push(...list.getEntries()))
  observer.observe({ type: 'longtask', buffered: false })
  const listWork: [number, number][] = []
  const listTimed = async (work: () => Promise<void>) => {
    const start = performance.now()
    await work()
    listWork.push([start, performance.now()])
    return performance.now() - start
  }

  const all = await findFriends()
  const whole = expectedFor(all, own, '')
  const typed = Array.from(QUERY, (_, i) => QUERY.slice(0, i + 1))
  const narrowed = typed.map((query) => expectedFor(all, own, query))

  const m = { query: [] as number[], rawRead: [] as number[], list: [] as number[], rawList: [] as number[], group: [] as number[], sort: [] as number[], key: [] as number[], rawKey: [] as number[] }
  const host = box()
  const plain = box()
  for (let round = 0; round < ROUNDS; round++) {
    m.query.push((await timed(() => findFriends()))[0])
    m.rawRead.push((await timed(rawRows))[0])
    let app: App | undefined
    m.list.push(await listTimed(async () => ((app = mountList(host)), await untilShown(host, whole))))
    m.rawList.push((await timed(async () => renderFlat(plain, await rawRows())))[0])
    m.group.push((await timed(async () => groupByLetter(all, (user) => displayName(user))))[0])
    m.sort.push((await timed(async () => [...all].sort((a, b) => displayName(a).localeCompare(displayName(b), 'zh-CN'))))[0])
    for (const [i, query] of typed.entries()) {
      m.key.push(await listTimed(async () => (bus.emit('searchBook', { queryValue: query }), await untilShown(host, narrowed[i]!))))
      m.rawKey.push((await timed(async () => renderFlat(plain, (await rawRows()).filter(rawMatch(query)))))[0])
    }
    bus.emit('searchBook', { queryValue: '' })
    await untilShown(host, whole)
    app!.unmount()
  }
  await new Promise((done) => setTimeout(done, 50))
  observer.disconnect()
  const ofList = longTasks.filter((t) => listWork.some(([start, end]) => t.startTime >= start && t.startTime < end)).map((t) => t.duration)
  host.remove()
  plain.remove()
  await closeDatabase()
  return {
    friends: all.length,
    queryMs: median(m.query),
    rawReadMs: median(m.rawRead),
    coldListMs: m.list[0],
    listMs: median(m.list),
    rawListMs: median(m.rawList),
    groupMs: median(m.group),
    sortMs: median(m.sort),
    keyMs: median(m.key),
    keyMaxMs: Math.max(...m.key),
    rawKeyMs: median(m.rawKey),
    longTasks: ofList.length,
    longestTaskMs: Math.max(0, ...ofList),
    longestOverallMs: Math.max(0, ...longTasks.map((t) => t.duration)),
  }
}
