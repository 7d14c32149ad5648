import { beforeEach, describe, expect, it } from 'vitest'
import { freshDatabase } from './database.testing'
import { initInsertData, refreshOrg } from './snapshot'
import { InitializeTable } from './table'

const ME = 12

const first = {
  code: 200,
  data: {
    friendList: [{ id: 2, name: '李四 (first answer)' }],
    bothList: [{ id: 3, name: '王五', telephone: '+8613800000003' }],
    contactList: [{ id: 4, name: '赵六', organizationId: 1 }],
    groupList: [
      {
        id: 50,
        uid: ME,
        name: '项目组',
        memberList: [
          { uid: ME, groupId: 50, type: 1 },
          { uid: 2, groupId: 50, type: 0, alias: 'first listing' },
          { uid: 2, groupId: 50, type: 0, alias: 'second listing' },
        ],
        robotList: [{ id: 7, uid: ME, uuid: 'r-1', groupId: 50, name: '机器人' }],
      },
      { id: 51, uid: 3, name: '闲聊', memberList: [{ uid: 2, groupId: 51, type: 0 }], robotList: [] },
    ],
    silentNotificationList: [
      { targetId: 2, type: 1 },
      { targetId: 50, type: 2 },
      { targetId: 300, type: 4 },
      { targetId: 0, type: 3 },
    ],
    momentBlackedList: [ME],
    momentIgnoredList: [ME, 3],
  },
}

const second = {
  code: 200,
  data: {
    // Replaces the first answer's list as a whole.
    friendList: [{ id: 2, name: '李四' }],
    emoticonList: [{ id: 5, name: '兔子', type: 0, itemList: [{ id: 51, emoticonId: 5, name: '微笑', type: 0 }] }],
    microServerList: [{ id: 300, account: 'news', name: '新闻', menuList: [{ id: 1, serverId: 300, name: '最新' }] }],
    organization: {
      id: 1,
      name: 'Lumo',
      departmentList: [
        { id: 10, organizationId: 1, name: '研发部', leaderUid: 4, parentId: 0 },
        { id: 11, organizationId: 1, name: '市场部', leaderUid: 3, parentId: 0 },
      ],
      memberList: [
        { id: 100, departmentId: 10, organizationId: 1, title: '工程师', uid: 4 },
        { id: 101, departmentId: 11, organizationId: 1, title: '经理', uid: 3 },
      ],
    },
  },
}

const all = (table: Parameters<typeof InitializeTable.getTable>[0]) => InitializeTable.getTable(table)

describe('account snapshot', () => {
  beforeEach(async () => {
    localStorage.clear()
    await freshDatabase(ME)
    await initInsertData(first, second)
  })

  it('stores moment rules under the id digits followed by 0 (blocked) or 1 (ignored)', async () => {
    expect(await all('MomentPermision')).toEqual([
      { id: 31, targetId: 3, type: 1, name: 'Ignored' },
      { id: 120, targetId: ME, type: 0, name: 'Blacked' },
      { id: 121, targetId: ME, type: 1, name: 'Ignored' },
    ])
  })

  it('stores a member listed twice in one group once, as first listed', async () => {
    const members = await all('Members')
    expect(members.map((m) => [m.groupId, m.uid, m.remove])).toEqual([
      [50, ME, 0],
      [50, 2, 0],
      [51, 2, 0],
    ])
    expect(members[1].alias).toBe('first listing')
  })

  it('stores people with the silence flag, and each list in its own table', async () => {
    const users = await all('Users')
    expect(users.map((u) => [u.id, u.name, u.remove, u.disturb])).toEqual([
      [2, '李四', 0, 1],
      [3, '王五', 0, 0],
      [4, '赵六', 0, 0],
    ])
    expect((await all('Friends')).map((u) => u.id)).toEqual([2])
    expect((await all('Boths')).map((u) => u.id)).toEqual([3])
    expect((await all('OrgRelations')).map((u) => u.id)).toEqual([4])
  })

  it('stores groups, packs and accounts without their lists', async () => {
    expect(await all('Groups')).toEqual([
      { id: 50, uid: ME, name: '项目组', remove: 0, disturb: 1 },
      { id: 51, uid: 3, name: '闲聊', remove: 0, disturb: 0 },
    ])
    expect(await all('GroupRobots')).toEqual([{ id: 7, uid: ME, uuid: 'r-1', groupId: 50, name: '机器人', remove: 0 }])
    expect(await all('Emoticons')).toEqual([{ id: 5, name: '兔子', type: 0, remove: 0 }])
    expect(await all('EmoticonItems')).toEqual([{ id: 51, emoticonId: 5, name: '微笑', type: 0 }])
    expect(await all('Officials')).toEqual([{ id: 300, account: 'news', name: '新闻', remove: 0, disturb: 1 }])
    expect(await all('OfficialMenus')).toEqual([{ id: 1, serverId: 300, name: '最新' }])
  })

  it('stores the organization with department and organization names on its members', async () => {
    expect(await all('Organizations')).toEqual([{ id: 1, name: 'Lumo', remove: 0 }])
    expect((await all('Departments')).map((d) => [d.id, d.remove])).toEqual([
      [10, 0],
      [11, 0],
    ])
    expect((await all('DepartmentMembers')).map((m) => [m.uid, m.departName, m.organizationName, m.remove])).toEqual([
      [4, '研发部', 'Lumo', 0],
      [3, '市场部', 'Lumo', 0],
    ])
  })

  it('stores the silence list and marks the user as loaded', async () => {
    expect((await all('Disturbs')).map((d) => [d.targetId, d.type])).toEqual([
      [2, 1],
      [50, 2],
      [300, 4],
      [0, 3],
    ])
    expect(localStorage.getItem(`${ME}_WEB`)).toBe('true')
  })

  it('refreshOrg replaces the organization tables only', async () => {
    const moved = {
      data: {
        organization: {
          id: 1,
          name: 'Lumo Inc',
          departmentList: [{ id: 12, organizationId: 1, name: '设计部', leaderUid: 4 }],
          memberList: [{ id: 102, departmentId: 12, organizationId: 1, title: '设计师', uid: 4 }],
        },
      },
    }
    await refreshOrg(first, moved)
    expect(await all('Organizations')).toEqual([{ id: 1, name: 'Lumo Inc', remove: 0 }])
    expect((await all('Departments')).map((d) => d.id)).toEqual([12])
    expect((await all('DepartmentMembers')).map((m) => [m.id, m.departName, m.organizationName])).toEqual([[102, '设计部', 'Lumo Inc']])
    expect((await all('Users')).length).toBe(3)
  })
})

describe('account snapshot edge cases', () => {
  it('treats missing lists and a missing second answer as empty', async () => {
    await freshDatabase(ME)
    await initInsertData({ data: { friendList: [{ id: 2, name: '李四' }] } }, { data: null })
    expect((await all('Users')).map((u) => u.id)).toEqual([2])
    expect(await all('Organizations')).toEqual([])
  })

  it('fails on an invalid record instead of storing part of a table', async () => {
    await freshDatabase(ME)
    const broken = { data: { friendList: [{ id: 2, name: '李四' }, { id: 3 }] } }
    await expect(initInsertData(broken, null)).rejects.toThrow(/name/)
    expect(await all('Users')).toEqual([])
  })
})
