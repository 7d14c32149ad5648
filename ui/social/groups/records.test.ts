import { describe, expect, it } from 'vitest'
import { freshDatabase } from '@/db/database.testing'
import { GroupService, MemberService, ReplyService } from '@/db'
import { setOwner, storeGroupRecord } from './records'

describe('a group changing hands', () => {
  it('makes the new owner the only member of type 1, on the group row and on its conversation entry', async () => {
    const me = await freshDatabase()
    await GroupService.insert([{ id: 5, uid: me, name: '项目组', remove: 0, disturb: 0, state: 1 }])
    await MemberService.insert([
      { groupId: 5, uid: me, name: '我', type: 1, remove: 0 },
      { groupId: 5, uid: 2, name: '李四', type: 0, remove: 0 },
      { groupId: 6, uid: 2, name: '李四', type: 1, remove: 0 },
    ])
    await ReplyService.insert([{ sender: 5, receiver: me, type: 'group', action: '3', uid: me, state: 1, name: '项目组' }])

    await setOwner(5, 2)

    expect((await GroupService.getTable({ id: 5 }))[0]?.uid).toBe(2)
    const types = (await MemberService.getTable({})).map((m) => [m.groupId, m.uid, m.type])
    expect(types).toEqual(
      expect.arrayContaining([
        [5, me, 0],
        [5, 2, 1],
        [6, 2, 1],
      ]),
    )
    // The composer spares the owner of a muted group by the entry's `uid`.
    expect((await ReplyService.getTable({ type: 'group', sender: 5 }))[0]?.uid).toBe(2)
  })
})

describe("storing the service's record of a group", () => {
  it('brings an entry kept from before up to the owner and mute state of now', async () => {
    const me = await freshDatabase()
    await GroupService.insert([{ id: 5, uid: 2, name: '项目组', remove: 1, disturb: 1, state: 1 }])
    await ReplyService.insert([{ sender: 5, receiver: me, type: 'group', action: '3', uid: 2, state: 1, remove: 1, name: '项目组' }])

    await storeGroupRecord({ id: 5, uid: 3, name: '项目组', state: 0, memberList: [{ uid: 3, name: '王五', type: 1 }], robotList: [] })

    const [entry] = await ReplyService.getTable({ type: 'group', sender: 5 })
    expect([entry?.uid, entry?.state]).toEqual([3, 0])
    const [group] = await GroupService.getTable({ id: 5 })
    expect([group?.uid, group?.state, group?.remove, group?.disturb]).toEqual([3, 0, 0, 1])
  })
})
