import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { openChat, person, rest, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'

// The organization directory of 李四, open inside a department, and 张三's chat with 李四,
// while the admin interface changes the organization.

const ADMIN = 'e2e-organization'

let server: RunningServer
let zhang: Person
let li: Person
let departments: Map<string, number>

async function admin(method: string, path: string, body: unknown): Promise<unknown> {
  const res = await fetch(`${server.url}${path}`, {
    method,
    headers: { 'x-admin-token': ADMIN, 'content-type': 'application/json' },
    body: JSON.stringify(body),
  })
  const answer = (await res.json()) as {
    code: number
    data: unknown
    message?: string
  }
  if (answer.code !== 200) throw new Error(`${method} ${path}: ${answer.message ?? answer.code}`)
  return answer.data
}

const directory = (p: Person) => p.page.locator('.org-list')
const memberRows = (p: Person) => directory(p).locator('.org-member')
/** Names of the open department's members, in the order shown, the supervisor marked. */
const shownMembers = (p: Person) =>
  memberRows(p).evaluateAll((rows) => rows.map((row) => row.querySelector('.org-name')!.textContent!.replace(/\s+/g, ' ').trim()))
const searchBox = (p: Person) => p.page.locator('.route-search input')
const subtitle = (p: Person) => p.page.locator('.chat-subtitle')

beforeAll(async () => {
  server = await startServer({ demo: true, adminToken: ADMIN })
  zhang = await person(server.url, '13800000001')
  li = await person(server.url, '13800000002')
  const second = await rest<{
    organization: { departmentList: { id: number; name: string }[] }
  }>(server.url, li.api, 'GET', '/account/data/second')
  departments = new Map(second.organization.departmentList.map((d) => [d.name, d.id]))
}, 120_000)

afterAll(async () => {
  await zhang?.browser.close()
  await li?.browser.close()
  await server?.stop()
})

describe('organization directory', () => {
  it('browses from the root into a department: supervisor first, search, and back', async () => {
    await li.page.locator('[title="组织"]').click()
    await li.page.waitForURL((url) => url.pathname === '/organization')
    const root = directory(li).locator('.org-department')
    await until('every department at the root', async () => (await root.count()) === departments.size)
    await directory(li).locator('.org-department', { hasText: '后端组' }).click()
    await until('后端组 with its supervisor first', async () => (await shownMembers(li))[0] === '主管 卫东')
    expect(await directory(li).locator('.org-department .org-name').allInnerTexts()).toEqual(['基础架构小组'])
    expect(await shownMembers(li)).toEqual(['主管 卫东', '蒋涛', '沈悦', '韩冰'])

    await searchBox(li).fill('沈')
    await until('only 沈悦', async () => (await shownMembers(li)).join() === '沈悦')
    await searchBox(li).fill('')
    await until('the whole department again', async () => (await shownMembers(li)).length === 4)
    expect((await shownMembers(li))[0]).toBe('主管 卫东')

    await directory(li).locator('.org-back').click()
    await until('the root again', async () => (await memberRows(li).count()) === 0 && (await root.count()) === departments.size)
  })

  it("shows organization changes live in the open department and in a colleague's chat subtitle", async () => {
    const frontEnd = departments.get('前端组')!
    await directory(li).locator('.org-department', { hasText: '前端组' }).click()
    await until('前端组 open', async () => (await shownMembers(li)).length === 4)
    await openChat(zhang, li.id)
    await until("李四's position under the title", async () => (await subtitle(zhang).textContent()) === '—Lumo 科技-产品部-产品经理')

    await admin('POST', `/admin/members/${li.id}/move`, {
      departmentId: frontEnd,
      title: '前端工程师',
    })
    await until('李四 in the open 前端组', async () => (await shownMembers(li)).includes('李四'))
    const row = memberRows(li).filter({ hasText: '李四' })
    expect(await row.locator('.org-position').textContent()).toBe('前端组-前端工程师')
    await until("the new position in 张三's chat", async () => (await subtitle(zhang).textContent()) === '—Lumo 科技-前端组-前端工程师')

    await admin('POST', `/admin/departments/${frontEnd}/members`, {
      uid: 3,
      title: '实习生',
    })
    await admin('POST', `/admin/departments/${frontEnd}/name`, {
      name: '大前端组',
    })
    await until(
      'the renamed department with its new member',
      async () => (await directory(li).locator('.org-title').textContent()) === '大前端组' && (await shownMembers(li)).includes('王五'),
    )
    expect((await shownMembers(li))[0]).toBe('主管 郑浩')
    await until(
      "the renamed department in 张三's chat",
      async () => (await subtitle(zhang).textContent()) === '—Lumo 科技-大前端组-前端工程师',
    )
  })
})
