import 'fake-indexeddb/auto'
import { describe, expect, it } from 'vitest'
import { BothService, FriendService, OrgRelationService, UserService } from '@/db'
import { signedInWith } from './contacts.testing'
import { store } from '@/shell/store'
import { addFriendLocally, findFriends, removeFriendLocally, showFriendList } from './friendBook'
import { relationOf } from './relations'

const USER = { id: 7, name: '李四', telephone: '+8613800000002', gender: 1, motto: '' }

async function seedColleague() {
  await OrgRelationService.insert([{ ...USER, organizationId: 3 }])
  await UserService.insert([{ ...USER, organizationId: 3, remove: 0, disturb: 0 }])
}

describe('the local friend book', () => {
  it.each([
    ['a stranger becomes a friend, then a former friend no longer listed', async () => undefined, 'friend', 'stranger', []],
    ['a colleague becomes both, then a colleague again and still listed', seedColleague, 'both', 'colleague', [7]],
  ])('%s', async (_, seed, afterAdding, afterRemoving, listed) => {
    await signedInWith()
    await seed()
    await addFriendLocally(USER)
    expect(await relationOf(7)).toBe(afterAdding)
    expect((await findFriends()).map((u) => u.id)).toEqual([7])
    await removeFriendLocally(7)
    expect(await relationOf(7)).toBe(afterRemoving)
    expect((await findFriends()).map((u) => u.id)).toEqual(listed)
  })

  it('a colleague who becomes a friend keeps the organization', async () => {
    await signedInWith()
    await seedColleague()
    await addFriendLocally({ ...USER, organizationId: undefined })
    expect(await BothService.getTable()).toMatchObject([{ id: 7, organizationId: 3 }])
    expect(await UserService.getTable()).toMatchObject([{ id: 7, organizationId: 3, remove: 0 }])
    expect(await FriendService.getTotals()).toBe(0)
  })

  it('a former friend added again is listed again', async () => {
    await signedInWith()
    await addFriendLocally(USER)
    await removeFriendLocally(7)
    await addFriendLocally(USER)
    expect((await findFriends()).map((u) => u.id)).toEqual([7])
  })

  it.each([
    ['TOM', [1, 2]],
    ['老王', [2]],
    ['', [1, 2, 3]],
    ['钱', []],
  ])('search %j matches name or alias, whatever the case, read again or among the users already read', async (query, ids) => {
    await signedInWith()
    await UserService.insert([
      { id: 1, name: 'Tom', alias: '', remove: 0, disturb: 0 },
      { id: 2, name: '王五', alias: '老王tom', remove: 0, disturb: 0 },
      { id: 3, name: '赵六', alias: '', remove: 0, disturb: 0 },
      { id: 4, name: 'tommy', alias: '', remove: 1, disturb: 0 },
    ])
    expect((await findFriends(query)).map((u) => u.id)).toEqual(ids)
    expect(showFriendList(await findFriends(), query).map((u) => u.id)).toEqual(ids)
    expect(store.getters.friends.map((u) => u.id)).toEqual(ids)
  })
})
