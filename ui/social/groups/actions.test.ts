import 'fake-indexeddb/auto'
import { describe, expect, it } from 'vitest'
import { GroupService, MemberService, MessageService, ReplyService } from '@/db'
import { installConversations } from '@/messaging/conversations'
import { installMessageModel } from '@/messaging/model'
import { signedInWith, type Answers } from '@/social/contacts/contacts.testing'
import { createGroup, dissolveGroup, leaveGroup, renameGroup, setMuteAll, setNickname, transferGroup } from './actions'
import { storeGroupRecord } from './records'

installMessageModel()
installConversations()

const GROUP = 60
const toasts = () => [...document.querySelectorAll('.el-message')].map((m) => m.textContent?.trim())

function groupRecord(me: number, owner = me) {
  return {
    id: GROUP,
    uid: owner,
    name: '李四、王五、张三',
    notice: '',
    state: 0,
    memberList: [
      { uid: me, groupId: GROUP, name: '张三', type: owner === me ? 1 : 0, alias: '' },
      { uid: 7, groupId: GROUP, name: '李四', type: owner === 7 ? 1 : 0, alias: '' },
      { uid: 8, groupId: GROUP, name: '王五', type: 0, alias: '' },
    ],
    robotList: [],
  }
}

/** Signed in with a group I own (or of `owner`), its conversation holding one notice. */
async function withGroup(answers: Answers = {}, owner?: number) {
  const session = await signedInWith(answers)
  answers['GET /group/60'] ??= { code: 200, data: groupRecord(session.me, owner ?? session.me) }
  answers['POST /group'] ??= { code: 200, data: GROUP }
  await createGroup([
    { id: 7, name: '李四' },
    { id: 8, name: '王五' },
  ])
  return session
}

const entry = async () => (await ReplyService.getTable({ sender: GROUP, type: 'group' }))[0]
const notices = async () => (await MessageService.getTable({ sender: GROUP })).map((m) => m.content)

describe('creating a group', () => {
  it.each([
    [['李四', '王五'], '李四、王五、张三'],
    [['李四', '王五', '赵六'], '李四、王五、张三等'],
    [['李四'], '李四、张三'],
  ])('picking %j names it %s', async (names, expected) => {
    const { calls } = await signedInWith({ 'POST /group': { code: 500, message: '群组创建失败' } })
    await createGroup(names.map((name, i) => ({ id: 7 + i, name })))
    expect(calls.find((c) => c.path === '/group')?.body).toEqual({ name: expected, idList: names.map((_, i) => 7 + i) })
  })

  it('stores the group, my notice and a conversation that is not unread', async () => {
    const { me } = await withGroup()
    expect(await GroupService.getTable()).toMatchObject([{ id: GROUP, uid: me, remove: 0 }])
    expect(await notices()).toEqual(['新群组已经创建，开始聊天吧！'])
    expect(await entry()).toMatchObject({ name: '李四、王五、张三', badge: 0, remove: 0 })
  })

  it('a refusal stores nothing and says why; nothing picked asks for a pick', async () => {
    await signedInWith({ 'POST /group': { code: 500, message: '只能邀请好友或同事' } })
    expect(await createGroup([{ id: 9, name: '路人' }])).toBeNull()
    expect(await createGroup([])).toBeNull()
    expect(await GroupService.getTotals()).toBe(0)
    expect(await ReplyService.getTotals()).toBe(0)
    expect(toasts()).toEqual(expect.arrayContaining(['只能邀请好友或同事', '请现选择成员']))
  })
})

describe('changing a group', () => {
  it('a rename leaves my notice with a space before the name and renames the conversation', async () => {
    const { calls } = await withGroup()
    expect(await renameGroup(GROUP, '  爬山队 ')).toBe(true)
    expect(calls.find((c) => c.method === 'PATCH')?.query).toEqual({ name: '爬山队' })
    expect(await notices()).toContain('张三将群名称修改为 <span class="text-blue padding-lr-sm">爬山队</span>')
    expect(await entry()).toMatchObject({ name: '爬山队' })
  })

  it.each([
    ['an empty name', '  ', '名称不能为空'],
    ['a refused rename', '新名字', '只有群主可以修改群名称'],
  ])('%s changes nothing', async (_, name, shown) => {
    await withGroup({ 'PATCH /group/60/name': { code: 500, message: '只有群主可以修改群名称' } })
    expect(await renameGroup(GROUP, name)).toBe(false)
    expect(await GroupService.getTable()).toMatchObject([{ name: '李四、王五、张三' }])
    expect(await notices()).toHaveLength(1)
    expect(toasts()).toContain(shown)
  })

  it('a refused dissolution says "群组不存在" and keeps everything; leaving forgets the conversation', async () => {
    const answers: Answers = { 'DELETE /group/60': { code: 500, message: '只有群主可以解散群组' } }
    await withGroup(answers)
    expect(await dissolveGroup(GROUP)).toBe(false)
    expect(toasts()).toContain('群组不存在')
    expect(await entry()).toBeDefined()
    expect(await leaveGroup(GROUP)).toBe(true)
    expect(await GroupService.getTable()).toMatchObject([{ remove: 1 }])
    expect(await entry()).toBeUndefined()
    expect(await MessageService.getTotals({ sender: GROUP })).toBe(0)
  })

  it('my nickname: an empty input sends my name, and only an accepted one is stored', async () => {
    const answers: Answers = {}
    const { me, calls } = await withGroup(answers)
    expect(await setNickname(GROUP, '')).toBe(true)
    expect(calls.at(-1)?.body).toEqual({ alias: '张三', groupId: GROUP })
    answers['POST /group/member/alias'] = { code: 500, message: '群昵称不能超过32个字' }
    expect(await setNickname(GROUP, '很长')).toBe(false)
    expect(await MemberService.getTable({ groupId: GROUP, uid: me })).toMatchObject([{ alias: '' }])
  })

  it('a transfer makes the member the only owner and leaves my notice; mute follows the switch', async () => {
    await withGroup()
    expect(await transferGroup(GROUP, { id: 7, name: '李四' })).toBe(true)
    expect((await MemberService.getTable({ type: 1 })).map((m) => m.uid)).toEqual([7])
    expect(await GroupService.getTable()).toMatchObject([{ uid: 7 }])
    expect(await notices()).toContain('群主身份已经转让给<span class="text-blue padding-lr-sm">李四</span>')
    expect(await setMuteAll(GROUP, true)).toBe(true)
    expect(await entry()).toMatchObject({ state: 1 })
  })
})

describe('storing a group record', () => {
  it('replaces members and robots and keeps do-not-disturb of a known group', async () => {
    const { me } = await signedInWith({})
    await storeGroupRecord({ ...groupRecord(me), memberList: [...groupRecord(me).memberList, { uid: 7, name: '李四 again' }] })
    await GroupService.editData(GROUP, { disturb: 1 })
    await storeGroupRecord({ ...groupRecord(me), memberList: [{ uid: me, name: '张三', type: 1 }] })
    expect(await GroupService.getTable()).toMatchObject([{ disturb: 1, remove: 0 }])
    expect((await MemberService.getTable()).map((m) => m.uid)).toEqual([me])
  })
})
