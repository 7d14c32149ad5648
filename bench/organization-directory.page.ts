// Runs inside headless Chromium: a directory of 10,000 people in 300 departments, shown by the
// organization side list; times opening a department (read and render) and a name search in it,
// against the same rows read straight from IndexedDB and rendered as a flat list, in the same run.
import { createApp, h } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import { DepartmentMemberService, initInsertData, type Row } from '@/db'
import { table } from '@/db/connection'
import { OrganizationList } from '@/social/organization'
import { bus } from '@/shell/bus'
import { median, signInFresh, timed } from './support/corpus'

const ROUNDS = 7
const SURNAMES = '周吴郑冯陈褚卫蒋沈韩杨朱秦尤许何吕施曹严华金魏陶姜谢邹喻柏窦章云苏潘葛奚范彭鲁'
const GIVEN = '明磊浩婷晨云东涛悦冰帆琳川佳诺静薇雨阳雪文鑫然宁婉凯晓松琪舒晴越'

// Yields to the event loop without a timer's clamping, so a wait ends right after the work does.
const channel = new MessageChannel()
const yieldTask = () => new Promise<void>((done) => ((channel.port1.onmessage = () => done()), channel.port2.postMessage(0)))

// The side list renders the rows in view of a window as tall as all of its rows.
const ROW_HEIGHT = 56

/** Until the side list holds `lines` rows and shows one matching `selector`. */
async function untilShown(host: HTMLElement, lines: number, selector: string): Promise<void> {
  const done = () =>
    host.querySelector<HTMLElement>('.org-window')?.style.height === `${lines * ROW_HEIGHT}px` && host.querySelector(selector) !== null
  while (!done()) await yieldTask()
}

function snapshot(people: number, departments: number) {
  // 20 top departments, each with sub-departments, some of those with their own.
  const departmentList = Array.from({ length: departments }, (_, i) => ({
    id: i + 1,
    organizationId: 1,
    parentId: i < 20 ? 0 : i < 150 ? (i % 20) + 1 : (i % 130) + 21,
    name: `部门${i + 1}`,
    leaderUid: 0,
  }))
  const contactList = Array.from({ length: people }, (_, i) => ({
    id: 100 + i,
    name: SURNAMES[i % SURNAMES.length] + GIVEN[Math.floor(i / SURNAMES.length) % GIVEN.length] + (i % 7),
  }))
  // Department 1 is the large one: a tenth of everyone; the rest share the others.
  const memberList = contactList.map((u, i) => ({
    id: i + 1,
    uid: u.id,
    organizationId: 1,
    departmentId: i < people / 10 ? 1 : 2 + (i % (departments - 1)),
    title: '工程师',
  }))
  for (const d of departmentList) d.leaderUid = memberList.find((m) => m.departmentId === d.id)?.uid ?? 0
  return [
    { data: { contactList } },
    {
      data: {
        organization: { id: 1, name: 'Bench', departmentList, memberList },
      },
    },
  ] as const
}

/** Baseline read: the department's rows through the index, joined with their users. */
async function rawRead(departmentId: number): Promise<Row[]> {
  const members = await table('DepartmentMembers').where('departmentId').equals(departmentId).toArray()
  const users = await table('Users').bulkGet(members.map((m) => m.uid as number))
  return members.map((m, i) => ({ ...m, name: users[i]?.name as string }))
}

/** Baseline: the same rows as a plain list. */
async function flatList(host: HTMLElement, departmentId: number, query = ''): Promise<number> {
  const rows = (await rawRead(departmentId)).filter((m) => String(m.name).includes(query))
  host.replaceChildren(
    ...rows.map((m: Row) => {
      const li = document.createElement('li')
      li.textContent = `${m.name} ${m.departName}-${m.title}`
      return li
    }),
  )
  return rows.length
}

function watchLongTasks(): { longest: () => number } {
  let longest = 0
  new PerformanceObserver((list) => list.getEntries().forEach((e) => (longest = Math.max(longest, e.duration)))).observe({
    type: 'longtask',
  })
  return { longest: () => longest }
}

export async function run(people: number, departments: number) {
  const own = Number(`1${Date.now()}`)
  await signInFresh(own)
  const [first, second] = snapshot(people, departments)
  await initInsertData(first, second)
  const longTasks = watchLongTasks()

  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      {
        name: 'organization',
        path: '/organization',
        component: { render: () => null },
      },
      {
        name: 'organizationUinfo',
        path: '/organization/uinfo',
        component: { render: () => null },
      },
    ],
  })
  await router.push('/organization')
  const host = document.body.appendChild(document.createElement('div'))
  const plain = document.body.appendChild(document.createElement('ul'))
  const app = createApp({ render: () => h(OrganizationList) })
  app.use(router)
  app.mount(host)
  await untilShown(host, departments, '.org-department')

  const cases = [
    { label: `large department (${people / 10} people)`, id: 1, query: '周' },
    { label: 'typical department', id: 2, query: '周' },
  ].map((c) => ({ ...c, children: second.data.organization.departmentList.filter((d) => d.parentId === c.id).length }))
  const results = []
  for (const c of cases) {
    const expected = await flatList(plain, c.id)
    const expectedHits = await flatList(plain, c.id, c.query)
    const query: number[] = [],
      read: number[] = [],
      open: number[] = [],
      search: number[] = [],
      rawOpen: number[] = [],
      rawSearch: number[] = []
    for (let round = 0; round < ROUNDS; round++) {
      const row = host.querySelector<HTMLElement>(`.org-department[data-department="${c.id}"]`)!
      open.push((await timed(async () => (row.click(), await untilShown(host, c.children + expected, '.org-member'))))[0])
      search.push(
        (
          await timed(async () => {
            bus.emit('searchOrganization', { queryValue: c.query })
            await untilShown(host, c.children + expectedHits, '.org-member')
          })
        )[0],
      )
      bus.emit('searchOrganization', { queryValue: '' })
      await untilShown(host, c.children + expected, '.org-member')
      host.querySelector<HTMLElement>('.org-back')!.click()
      await untilShown(host, departments, '.org-department')
      rawOpen.push((await timed(() => flatList(plain, c.id)))[0])
      rawSearch.push((await timed(() => flatList(plain, c.id, c.query)))[0])
      query.push(
        (
          await timed(() =>
            DepartmentMemberService.getListWithMsg({
              departmentId: c.id,
              remove: 0,
            }),
          )
        )[0],
      )
      read.push((await timed(() => rawRead(c.id)))[0])
    }
    results.push({
      label: c.label,
      members: expected,
      hits: expectedHits,
      queryMs: median(query),
      rawReadMs: median(read),
      openMs: median(open),
      rawOpenMs: median(rawOpen),
      searchMs: median(search),
      rawSearchMs: median(rawSearch),
    })
  }
  app.unmount()
  return { people, departments, results, longestTaskMs: longTasks.longest() }
}
