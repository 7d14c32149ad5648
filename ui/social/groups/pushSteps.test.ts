import 'fake-indexeddb/auto'
import { describe, expect, it } from 'vitest'
import { GroupRobotService, GroupService, MemberService, MessageService, ReplyService } from '@/db'
import type { PushMessage } from '@/net/push/frame'
import { handleEvent } from '@/push/handlers'
import { installConversations } from '@/messaging/conversations'
import { installMessageModel } from '@/messaging/model'
import { signedInWith, type Answers } from '@/social/contacts/contacts.testing'
import { registerGroupSteps } from './pushSteps'

installMessageModel()
installConversations()
registerGroupSteps()

const GROUP = 50

function groupRecord(me: number, extra: Record<string, unknown> = {}) {
  return {
    id: GROUP,
    uid: 7,
    name: '周末爬山',
    notice: '',
    state: 0,
    memberList: [
      { uid: 7, groupId: GROUP, name: '李四', type: 1, alias: '' },
      { uid: me, groupId: GROUP, name: '张三', type: 0, alias: '' },
      { uid: 8, groupId: GROUP, name: '王五', type: 0, alias: '' },
    ],
    robotList: [{ id: 3, name: '天气', uid: 7, uuid: 'r-3', groupId: GROUP, webhook: 'http://x/hook' }],
    ...extra,
  }
}

let nextId = 1000
function push(action: string, fields: Partial<PushMessage> = {}): PushMessage {
  return {
    id: nextId++,
    action,
    content: '',
    sender: String(GROUP),
    receiver: '',
    extra: '7',
    title: JSON.stringify({ name: '李四' }),
    format: '0',
    timestamp: nextId,
    ...fields,
  }
}

/** Signed in as a member of the group, which arrived with "300". */
async function inGroup() {
  const answers: Answers = {}
  const session = await signedInWith(answers)
  answers['GET /group/50'] = { code: 200, data: groupRecord(session.me) }
  await handleEvent(push('300'))
  return { ...session, answers }
}

const entry = async () => (await ReplyService.getTable({ sender: GROUP, type: 'group' }))[0]
const lastNotice = async () => (await MessageService.getTable({ sender: GROUP })).sort((a, b) => Number(a.id) - Number(b.id)).at(-1)
const memberIds = async () => (await MemberService.getTable({ groupId: GROUP })).map((m) => Number(m.uid)).sort((a, b) => a - b)

describe('joining', () => {
  it('"300" stores the group, its members and robots and opens its conversation with the inviter named', async () => {
    const { me } = await inGroup()
    expect(await GroupService.getTable()).toMatchObject([{ id: GROUP, name: '周末爬山', uid: 7, remove: 0, disturb: 0 }])
    expect(await memberIds()).toEqual([7, 8, me].sort((a, b) => a - b))
    expect(await GroupRobotService.getTable()).toMatchObject([{ id: 3, groupId: GROUP, remove: 0 }])
    expect(await lastNotice()).toMatchObject({ action: '300', content: '<span class="text-blue padding-lr-sm">李四</span>邀请您加入群聊' })
    expect(await entry()).toMatchObject({ name: '周末爬山', remove: 0, badge: 1 })
  })

  it('"300" without a title names the inviter from the service, and revives a removed conversation', async () => {
    const answers: Answers = { 'GET /user/7': { code: 200, data: { id: 7, name: '李四<b>' } } }
    const { me } = await signedInWith(answers)
    answers['GET /group/50'] = { code: 200, data: groupRecord(me) }
    await handleEvent(push('300'))
    await ReplyService.editDatas({ sender: GROUP }, { remove: 1 })
    await handleEvent(push('300', { title: '' }))
    expect((await lastNotice())?.content).toBe('<span class="text-blue padding-lr-sm">李四&lt;b&gt;</span>邀请您加入群聊')
    expect(await entry()).toMatchObject({ remove: 0 })
  })

  it('"300" for a group the service does not give is dropped', async () => {
    await signedInWith({ 'GET /group/50': { code: 500, message: '群组不存在' } })
    await handleEvent(push('300'))
    expect(await GroupService.getTotals()).toBe(0)
    expect(await MessageService.getTotals()).toBe(0)
  })
})

describe('events of a group I am in', () => {
  it.each([
    ['304', { content: '新名字' }, '李四将群名称修改为<span class="text-blue padding-lr-sm">新名字</span>', { name: '新名字' }],
    ['305', { content: '周六 <8点>' }, '群公告<br/>周六 &lt;8点&gt;', { notice: '周六 <8点>' }],
    ['303', {}, '<span class="text-blue padding-lr-sm">李四</span>解散了群组', { remove: 1 }],
    ['302', { content: '8', title: JSON.stringify({ name: '王五' }) }, '<span class="text-blue padding-lr-sm">王五</span>退出群聊', {}],
    ['307', { content: '8' }, '群主身份已经转让给<span class="text-blue padding-lr-sm">王五</span>', { uid: 8 }],
  ] as const)('"%s" leaves its notice, adds to the badge and changes the group', async (action, fields, text, groupChanges) => {
    await inGroup()
    await ReplyService.editDatas({ sender: GROUP }, { badge: 0 })
    await handleEvent(push(action, fields))
    const notice = await lastNotice()
    expect(notice).toMatchObject({ action, content: text })
    expect(await entry()).toMatchObject({ badge: 1, messageId: notice?.messageId })
    expect((await GroupService.getTable())[0]).toMatchObject(groupChanges)
  })

  it('"301" marks the group and its conversation removed, keeping the history', async () => {
    const { me } = await inGroup()
    await handleEvent(push('301'))
    expect(await GroupService.getTable()).toMatchObject([{ remove: 1 }])
    expect(await memberIds()).not.toContain(me)
    expect(await entry()).toMatchObject({ remove: 1 })
    expect(await MessageService.getTotals({ sender: GROUP })).toBe(2)
  })

  it('"302" and "312" take members away, "307" makes the new owner the only one of type 1', async () => {
    const { me } = await inGroup()
    await handleEvent(push('307', { content: String(me) }))
    expect((await MemberService.getTable({ type: 1 })).map((m) => m.uid)).toEqual([me])
    await handleEvent(push('302', { content: '8' }))
    await handleEvent(push('312', { content: '7,8' }))
    expect(await memberIds()).toEqual([me])
  })

  it.each([
    [{ 8: '王五', 9: '赵六', 10: '钱七' }, '邀请<span class="text-blue padding-lr-sm">王五、赵六、钱七</span>加入群聊'],
    [{ 9: '赵六', 10: '钱七', 11: '孙八', 12: '周九' }, '邀请<span class="text-blue padding-lr-sm">赵六、钱七、孙八</span>...等加入群聊'],
  ])('"311" adds the invitees and names at most three', async (invited, tail) => {
    await inGroup()
    await ReplyService.editDatas({ sender: GROUP }, { badge: 0 })
    await handleEvent(push('311', { content: JSON.stringify(invited) }))
    expect((await lastNotice())?.content).toBe(`李四${tail}`)
    expect(await memberIds()).toEqual(expect.arrayContaining(Object.keys(invited).map(Number)))
    expect(await entry()).toMatchObject({ badge: 0 })
  })

  it('"308"/"309" switch the mute on the group and its conversation; "318" stores a nickname', async () => {
    await inGroup()
    await handleEvent(push('308'))
    expect(await GroupService.getTable()).toMatchObject([{ state: 1 }])
    expect(await entry()).toMatchObject({ state: 1 })
    await handleEvent(push('309'))
    expect(await entry()).toMatchObject({ state: 0 })
    await handleEvent(push('318', { content: '8', extra: '小王' }))
    expect(await MemberService.getTable({ uid: 8 })).toMatchObject([{ alias: '小王' }])
  })

  it('a robot event replaces the robots with the service list', async () => {
    const { me, answers } = await inGroup()
    answers['GET /group/50'] = {
      code: 200,
      data: groupRecord(me, { robotList: [{ id: 4, name: '提醒', uid: 7, uuid: 'r-4', groupId: GROUP }] }),
    }
    await handleEvent(push('313'))
    expect((await GroupRobotService.getTable()).map((r) => r.id)).toEqual([4])
  })

  it('a group I created on another device starts with my creation notice, not unread', async () => {
    const answers: Answers = {}
    const { me } = await signedInWith(answers)
    answers['GET /group/50'] = { code: 200, data: groupRecord(me) }
    await handleEvent(push('300', { extra: String(me), title: JSON.stringify({ name: '张三' }) }))
    expect((await lastNotice())?.content).toBe('新群组已经创建，开始聊天吧！')
    expect(await entry()).toMatchObject({ badge: 0, remove: 0 })
  })

  it.each([
    ['"302" naming me', (me: number) => push('302', { content: String(me), extra: String(me) })],
    ['"303" by me', (me: number) => push('303', { extra: String(me) })],
  ])('%s (I left or dissolved on another device) forgets the conversation here too', async (_, event) => {
    const { me } = await inGroup()
    await handleEvent(event(me))
    expect(await GroupService.getTable()).toMatchObject([{ remove: 1 }])
    expect(await entry()).toBeUndefined()
    expect(await MessageService.getTotals({ sender: GROUP })).toBe(0)
  })

  it('events of a group this device does not know are dropped', async () => {
    await signedInWith({})
    for (const action of ['301', '303', '304', '311', '318']) await handleEvent(push(action, { content: '9' }))
    expect(await GroupService.getTotals()).toBe(0)
    expect(await MessageService.getTotals()).toBe(0)
    expect(await MemberService.getTotals()).toBe(0)
  })
})
