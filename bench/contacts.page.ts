// Runs inside headless Chromium: a contact list of 2,000 friends (a fifth of them colleagues with a
// department line). Times the first render of the list (`findFriends`, letter groups, rendered), the
// letter grouping alone and the name search per keystroke, each against a plain baseline in the same
// run: the same rows read straight from IndexedDB and rendered as one flat list.
import { createApp, h } from 'vue'
import { closeDatabase, InitializeTable, type Row } from '@/db'
import { table } from '@/db/connection'
import { groupByLetter, type LetterGroup } from '@/messaging/composer/picker'
import { displayName, findFriends, organizationLine } from '@/social/contacts'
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

const row = (user: Row) =>
  h('li', { class: 'contact' }, [
    h('span', { class: 'avatar' }),
    h('span', { class: 'name' }, displayName(user)),
    h('span', { class: 'line' }, organizationLine(user)),
  ])

/** Mounts the list, lays it out, and takes it down again. */
function render(content: () => ReturnType<typeof h>): void {
  const host = document.createElement('div')
  host.style.cssText = 'height:600px;overflow:auto'
  document.body.append(host)
  const app = createApp({ render: content })
  app.mount(host)
  void host.scrollHeight
  app.unmount()
  host.remove()
}

const grouped = (groups: LetterGroup<Row>[]) => () =>
  h('div', groups.map((g) => h('section', [h('h4', g.letter), h('ul', g.items.map(row))])))
const flat = (rows: Row[]) => () => h('ul', rows.map(row))

const groupsOf = (rows: Row[]) => groupByLetter(rows, (user) => displayName(user))
const rawRows = () => table('Users').toArray()

export async function run(friends: number) {
  const own = Number(`1${Date.now()}`)
  await signInFresh(own)
  const users = Array.from({ length: friends }, (_, i) => friend(i))
  await InitializeTable.insert(users, 'Users')
  await InitializeTable.insert(users.map(({ remove: _r, disturb: _d, ...rest }) => rest), 'Friends')
  await InitializeTable.insert(Array.from({ length: Math.floor(friends / 5) }, (_, i) => member(i * 5)), 'DepartmentMembers')

  const longTasks: number[] = []
  const observer = new PerformanceObserver((list) => list.getEntries().forEach((e) => longTasks.push(e.duration)))
  observer.observe({ type: 'longtask', buffered: false })

  const m = { query: [] as number[], rawRead: [] as number[], list: [] as number[], rawList: [] as number[], group: [] as number[], sort: [] as number[], key: [] as number[], rawKey: [] as number[] }
  let shown = 0
  for (let round = 0; round < ROUNDS; round++) {
    m.query.push((await timed(() => findFriends()))[0])
    m.rawRead.push((await timed(rawRows))[0])
    m.list.push((await timed(async () => render(grouped(groupsOf(await findFriends())))))[0])
    m.rawList.push((await timed(async () => render(flat(await rawRows()))))[0])
    const rows = await findFriends()
    shown = rows.length
    m.group.push((await timed(async () => groupsOf(rows)))[0])
    m.sort.push((await timed(async () => [...rows].sort((a, b) => displayName(a).localeCompare(displayName(b), 'zh-CN'))))[0])
    for (let typed = 1; typed <= QUERY.length; typed++) {
      const query = QUERY.slice(0, typed)
      m.key.push((await timed(async () => render(grouped(groupsOf(await findFriends(query))))))[0])
      m.rawKey.push(
        (await timed(async () => render(flat((await rawRows()).filter((u) => String(u.name).includes(query) || String(u.alias).includes(query))))))[0],
      )
    }
  }
  await new Promise((done) => setTimeout(done, 50))
  observer.disconnect()
  await closeDatabase()
  return {
    friends: shown,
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
    longTasks: longTasks.length,
    longestTaskMs: Math.max(0, ...longTasks),
  }
}
