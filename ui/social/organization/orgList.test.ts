import { beforeEach, describe, expect, it } from 'vitest'
import { freshDatabase } from '@/db/database.testing'
import { initInsertData, refreshOrg } from '@/db'
import { store } from '@/shell/store'
import { OrgList } from './orgList'

const ME = 12

// 研发部 > 前端组 > 组件小组 and 市场部; 研发部's supervisor (3) is listed after 李四,
// 组件小组's supervisor (99) is not among its members.
function organization(changes: { name10?: string; uid2Department?: number } = {}) {
  return {
    id: 1,
    name: 'Lumo',
    departmentList: [
      { id: 10, organizationId: 1, parentId: 0, name: changes.name10 ?? '研发部', leaderUid: 3 },
      { id: 11, organizationId: 1, parentId: 10, name: '前端组', leaderUid: 4 },
      { id: 12, organizationId: 1, parentId: 11, name: '组件小组', leaderUid: 99 },
      { id: 20, organizationId: 1, parentId: 0, name: '市场部', leaderUid: 7 },
    ],
    memberList: [
      { id: 100, uid: 2, departmentId: changes.uid2Department ?? 10, organizationId: 1, title: '工程师' },
      { id: 101, uid: 3, departmentId: 10, organizationId: 1, title: '总监' },
      { id: 102, uid: ME, departmentId: 10, organizationId: 1, title: '架构师' },
      { id: 103, uid: 4, departmentId: 11, organizationId: 1, title: '组长' },
      { id: 104, uid: 6, departmentId: 12, organizationId: 1, title: '实习生' },
      { id: 105, uid: 8, departmentId: 12, organizationId: 1, title: '实习生' },
    ],
  }
}

const people = {
  data: {
    contactList: [2, 3, 4, 6, 8].map((id) => ({ id, name: { 2: '李四', 3: '王五', 4: '赵六', 6: '孙八', 8: '周九' }[id] })),
  },
}

const uids = (list: OrgList) => list.state.userList.map((m) => m.uid)
const departmentIds = (list: OrgList) => list.state.departmentList.map((d) => d.id)

describe('organization side list', () => {
  beforeEach(async () => {
    await freshDatabase(ME)
    store.commit('user/SET_USER', { id: ME, name: '我自己', telephone: '+8613800000012' })
    await initInsertData(people, { data: { organization: organization() } })
  })

  it('lists every department at the root, sub-departments included, and no members', async () => {
    const list = new OrgList(() => null)
    await list.mount()
    expect(departmentIds(list)).toEqual([10, 11, 12, 20])
    expect(list.state).toMatchObject({ departmentId: '', department: {}, userList: [] })
  })

  it.each([
    ['supervisor first, own row named from the session', 10, [11], [3, 2, ME]],
    ['supervisor not among the members: order unchanged', 12, [], [6, 8]],
  ])('opening a department: %s', async (_, id, children, members) => {
    const list = new OrgList(() => null)
    await list.open(id)
    expect(departmentIds(list)).toEqual(children)
    expect(uids(list)).toEqual(members)
    if (id === 10) expect(list.state.userList.find((m) => m.uid === ME)?.name).toBe('我自己')
  })

  it('searches names in the open department; an empty search restores supervisor first and the sub-departments', async () => {
    const list = new OrgList(() => 10)
    await list.mount()
    await list.search('四')
    expect(uids(list)).toEqual([2])
    await list.search('我')
    expect(uids(list)).toEqual([ME])
    await list.search('')
    expect(uids(list)).toEqual([3, 2, ME])
    expect(departmentIds(list)).toEqual([11])
  })

  it('ignores a search at the root', async () => {
    const list = new OrgList(() => null)
    await list.mount()
    await list.search('四')
    expect(list.state.userList).toEqual([])
    expect(departmentIds(list)).toEqual([10, 11, 12, 20])
  })

  it('after a rebuild shows the rebuilt open department, even one opened by a click', async () => {
    const list = new OrgList(() => null)
    await list.open(10)
    await refreshOrg(people, { data: { organization: organization({ name10: '研发中心', uid2Department: 20 }) } })
    await list.refresh()
    expect(list.state.department.name).toBe('研发中心')
    expect(uids(list)).toEqual([3, ME])
  })

  it('goes back to the root, and shows nothing once the user has no organization', async () => {
    const list = new OrgList(() => 11)
    await list.mount()
    expect(uids(list)).toEqual([4])
    await list.back()
    expect(list.state).toMatchObject({ departmentId: '', userList: [] })
    await refreshOrg(people, { data: { organization: null } })
    await list.refresh()
    expect(list.state.departmentList).toEqual([])
  })
})
