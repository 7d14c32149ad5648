import { describe, expect, it, vi } from 'vitest'
import { signedIn } from '@/messaging/conversations/conversations.testing'
import { BothService, DepartmentMemberService, FriendService, OrgRelationService, UserService } from '@/db'
import { loadProfile, offersOf } from './profile'

const fetched = vi.hoisted(() => [] as number[])
vi.mock('@/net/api/account', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  getUser: async (id: number) => {
    fetched.push(id)
    return id === 99
      ? { code: 200, data: { id, name: '路人', telephone: '+8613900000099' } }
      : { code: 500, message: '用户不存在', data: null }
  },
}))

const user = (id: number, name: string) => ({ id, name, alias: '', telephone: '', remove: 0, disturb: 0 })

describe('the user detail page', () => {
  it.each([
    ['my own record', 'me', { name: '张三', relation: 'stranger' }, { removeFriend: false, addFriend: false, organization: false }, []],
    ['a friend', 2, { name: '李四', relation: 'friend' }, { removeFriend: true, addFriend: false, organization: false }, []],
    [
      'a colleague, with the department',
      3,
      { name: '王五', relation: 'colleague', departName: '研发部', title: '工程师' },
      { removeFriend: false, addFriend: true, organization: true },
      [],
    ],
    ['a colleague and friend', 4, { name: '赵六', relation: 'both' }, { removeFriend: true, addFriend: false, organization: true }, []],
    [
      'a stranger the service knows',
      99,
      { name: '路人', relation: 'stranger' },
      { removeFriend: false, addFriend: true, organization: false },
      [99],
    ],
    ['nobody', 98, { name: undefined, relation: 'stranger' }, { removeFriend: false, addFriend: true, organization: false }, [98]],
  ])('%s', async (_name, who, shown, offers, asked) => {
    const { me } = await signedIn('张三')
    fetched.length = 0
    await UserService.insert([user(2, '李四'), user(3, '王五'), user(4, '赵六')])
    await FriendService.insert([user(2, '李四')])
    await OrgRelationService.insert([user(3, '王五')])
    await BothService.insert([user(4, '赵六')])
    await DepartmentMemberService.insert([
      { id: 1, uid: 3, departmentId: 5, organizationId: 1, organizationName: 'Lumo', departName: '研发部', title: '工程师', remove: 0 },
    ])

    const profile = await loadProfile(who === 'me' ? me : Number(who), { id: me, name: '张三' })
    const { name, relation, ...more } = shown
    expect({ name: profile.user.name, relation: profile.relation }).toEqual({ name, relation })
    expect(profile.user).toMatchObject(more)
    expect(offersOf(profile)).toEqual(offers)
    expect(fetched).toEqual(asked)
  })
})
