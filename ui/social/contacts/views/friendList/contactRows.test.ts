import { describe, expect, it } from 'vitest'
import { freshDatabase } from '@/db/database.testing'
import { GroupService } from '@/db'
import { groupsMatching, letterSections, listedGroups } from './contactRows'

describe('contact list rows', () => {
  it('drops me, names by alias then name, groups by letter and shows the organization line of a current member', () => {
    const users = [
      { id: 1, name: '我自己' },
      { id: 2, name: 'Tom' },
      { id: 3, name: '张三', alias: '阿三', organizationName: 'Lumo', departName: '研发部', title: '工程师' },
      { id: 4, name: '...' },
      { id: 5, name: '赵六', organizationName: 'Lumo', departName: '产品部', title: '经理', DepartmentMembersremove: 1 },
      { id: 6, name: 'tina' },
    ]
    const sections = letterSections(users, 1)
    expect(sections.map((s) => [s.letter, s.items.map((r) => [r.id, r.name, r.line])])).toEqual([
      ['', [[4, '...', '']]],
      ['a', [[3, '阿三', 'Lumo-研发部-工程师']]],
      [
        't',
        [
          [6, 'tina', ''],
          [2, 'Tom', ''],
        ],
      ],
      ['z', [[5, '赵六', '']]],
    ])
  })

  it('lists the groups I am in, filtered by name', async () => {
    await freshDatabase()
    await GroupService.insert([
      { id: 10, uid: 1, disturb: 0, name: 'Lumo 项目组', remove: 0 },
      { id: 11, uid: 1, disturb: 0, name: '周末约饭', remove: 0 },
      { id: 12, uid: 1, disturb: 0, name: 'Lumo 旧群', remove: 1 },
    ])
    const groups = await listedGroups()
    expect(groups.map((g) => g.id)).toEqual([10, 11])
    expect(groupsMatching(groups, 'Lumo').map((g) => g.id)).toEqual([10])
  })
})
