import { describe, expect, it } from 'vitest'
import { freshDatabase } from './database.testing'
import type { Where } from './filter'
import {
  ChatappendixService,
  CommentService,
  DepartmentMemberService,
  MemberService,
  MessageService,
  MomentService,
  ReplyService,
  UserService,
} from './services'

const ME = 1
const message = (messageId: number, fields: Record<string, unknown> = {}) => ({
  messageId,
  action: '0',
  name: 'peer',
  format: 0,
  sender: 2,
  receiver: ME,
  content: `text ${messageId}`,
  type: 'chat',
  timestamp: messageId * 10,
  appendixId: -1,
  ...fields,
})

// One-to-one conversation between ME and 2 in both directions.
const conversation: Where[] = [{ type: 'chat' }, [{ sender: ME, receiver: 2 }, { or: { sender: 2, receiver: ME } }]]

describe('messages with their appendix', () => {
  it('names the clashing appendix columns and orders newest first', async () => {
    await freshDatabase()
    const [appendix] = await ChatappendixService.insert([{ uuid: 'u1', content: 'data:image/png;base64,AA' }])
    await MessageService.insert([
      message(1),
      message(2, { sender: ME, receiver: 2, appendixId: appendix.id, uuid: 'msg-uuid' }),
      message(3, { timestamp: 5 }),
      message(4, { sender: 3 }),
    ])
    const rows = await MessageService.getAllMessage(conversation)
    expect(rows.map((r) => r.messageId)).toEqual([2, 1, 3])
    expect(rows[0]).toMatchObject({
      id: 2,
      uuid: 'msg-uuid',
      content: 'text 2',
      Chatappendixsid: appendix.id,
      Chatappendixsuuid: 'u1',
      Chatappendixscontent: 'data:image/png;base64,AA',
    })
    expect(rows[1]).toMatchObject({ Chatappendixsid: null, Chatappendixscontent: null, content: 'text 1' })
    expect((await MessageService.getListWithMsg(conversation, undefined, 2)).map((r) => r.messageId)).toEqual([2, 1])
  })
})

describe('message pages', () => {
  it.each<[string, number | undefined, Where[], object]>([
    ['first page', 20, [], { count: 25, countPage: 2, currentPage: 0, size: 20, rows: 20, maxId: 25, minId: 6 }],
    [
      'older page by id bound',
      20,
      [{ id: { '<': 6 } }],
      { count: 25, countPage: 2, currentPage: 0, size: 20, rows: 5, maxId: 5, minId: 1 },
    ],
    ['page beyond the start', 20, [{ id: { '<': 1 } }], { count: 25, countPage: 2, currentPage: 0, size: 20, rows: 0, maxId: 0, minId: 0 }],
    [
      'no page size: everything from the jump',
      undefined,
      [{ id: { '>': 15 } }],
      { count: 25, countPage: 3, currentPage: 0, size: 10, rows: 10, maxId: 25, minId: 16 },
    ],
  ])('%s', async (_name, pageSize, bound, expected) => {
    await freshDatabase()
    const rows = Array.from({ length: 25 }, (_, i) => message(i + 1, i % 2 ? { sender: ME, receiver: 2 } : {}))
    await MessageService.insert([...rows, message(100, { sender: 9 })])
    const page = await MessageService.getMessagePageData([...conversation, ...bound], 0, pageSize)
    const { rows: count, ...info } = expected as { rows: number }
    expect(page.code).toBe(200)
    expect(page.msg).toBe('查询成功~')
    expect(page.data).toHaveLength(count)
    expect({ ...page.page, maxId: page.maxId, minId: page.minId }).toEqual(info)
    const times = page.data.map((r) => r.timestamp as number)
    expect(times).toEqual([...times].sort((a, b) => b - a))
  })

  it('counts with a keyword but without the id bound', async () => {
    await freshDatabase()
    await MessageService.insert([message(1, { content: 'apple' }), message(2, { content: 'Apple pie' }), message(3)])
    const page = await MessageService.getMessagePageData([...conversation, { content: { like: '%apple%' } }, { id: { '<': 2 } }], 1, 20)
    expect(page.page).toEqual({ count: 2, countPage: 1, currentPage: 1, size: 20 })
    expect(page.data.map((r) => r.messageId)).toEqual([1])
  })
})

describe('conversation list', () => {
  it('joins the last message with prefixed clashing columns, pinned first, then newest', async () => {
    await freshDatabase()
    await MessageService.insert([
      message(1, { name: 'Ann', title: '{}', extra: 2, unread: 1, timestamp: 111 }),
      message(2, { sender: 3, name: 'Bob', timestamp: 222 }),
    ])
    await ReplyService.insert([
      { sender: 2, receiver: ME, type: 'chat', action: '0', name: 'Ann (entry)', messageId: 1, top: 1, updatetime: 100, badge: 1 },
      { sender: 3, receiver: ME, type: 'chat', action: '0', name: 'Bob', messageId: 2, top: 0, updatetime: 900 },
      { sender: 4, receiver: ME, type: 'chat', action: '0', name: 'Cy', messageId: 77, top: 0, updatetime: 500 },
      { sender: 5, receiver: ME, type: 'chat', action: '0', name: 'Dee', messageId: 3, top: 1, updatetime: 300 },
      { sender: 6, receiver: 99, type: 'chat', action: '0', name: 'other user', top: 1, updatetime: 999 },
    ])
    const rows = await ReplyService.getListWithMsg({ receiver: ME })
    // Pinned entries first even with an old last message.
    expect(rows.map((r) => r.sender)).toEqual([5, 2, 3, 4])
    const ann = rows[1]
    expect(ann).toMatchObject({
      id: 1,
      name: 'Ann (entry)',
      sender: 2,
      messageId: 1,
      updatetime: 100,
      Messagesid: 1,
      Messagessender: 2,
      Messagesreceiver: ME,
      Messagestype: 'chat',
      Messagesaction: '0',
      MessagesmessageId: 1,
      Messagesname: 'Ann',
      Messagestimestamp: 111,
      content: 'text 1',
      format: 0,
      title: '{}',
      extra: 2,
      unread: 1,
    })
    for (const column of ['Messagesalias', 'Messagesage', 'Messagescreatetime', 'Messagesupdatetime']) {
      expect(ann).toHaveProperty(column)
    }
    // An entry whose last message is not stored has an empty preview.
    expect(rows[3]).toMatchObject({ name: 'Cy', content: null, Messagesid: null })
  })
})

describe('people joins', () => {
  it('users with departments and department members with users', async () => {
    await freshDatabase()
    await UserService.insert([
      { id: 7, name: 'Gil', disturb: 0, remove: 0, organizationId: 1 },
      { id: 8, name: 'Hal', disturb: 0, remove: 1 },
    ])
    await DepartmentMemberService.insert([
      { id: 70, uid: 7, departmentId: 3, organizationId: 1, title: 'Lead', departName: 'R&D', remove: 0 },
      { id: 71, uid: 9, departmentId: 3, organizationId: 1, title: 'Dev', departName: 'R&D', remove: 0 },
    ])
    const users = await UserService.getListWithMsg({})
    expect(users[0]).toMatchObject({
      id: 7,
      name: 'Gil',
      remove: 0,
      organizationId: 1,
      DepartmentMembersid: 70,
      DepartmentMembersremove: 0,
      DepartmentMembersorganizationId: 1,
      departName: 'R&D',
      title: 'Lead',
      uid: 7,
    })
    expect(users[1]).toMatchObject({ id: 8, DepartmentMembersid: null, departName: null })

    const members = await DepartmentMemberService.getListWithMsg({ departmentId: 3 })
    expect(members[0]).toMatchObject({ id: 70, uid: 7, Usersid: 7, Usersremove: 0, UsersorganizationId: 1, name: 'Gil' })
    expect(members[1]).toMatchObject({ id: 71, Usersid: null, name: null })
  })

  it('group members owner first', async () => {
    await freshDatabase()
    await MemberService.insert([
      { uid: 1, groupId: 5, type: 0, remove: 0 },
      { uid: 2, groupId: 5, type: 1, remove: 0 },
      { uid: 3, groupId: 5, type: 0, remove: 0 },
      { uid: 4, groupId: 6, type: 1, remove: 0 },
    ])
    expect((await MemberService.getMemebers({ groupId: 5 })).map((m) => m.uid)).toEqual([2, 1, 3])
  })
})

describe('moment pages', () => {
  it.each<[number, number, object]>([
    [0, 2, { code: 200, ids: [5, 4], maxId: 5, minId: 4, page: { count: 5, countPage: 3, currentPage: 0, size: 2 } }],
    [2, 2, { code: 200, ids: [1], maxId: 1, minId: 1, page: { count: 5, countPage: 3, currentPage: 2, size: 2 } }],
    [3, 2, { code: 0, ids: [], maxId: 0, minId: 0, page: { count: 5, countPage: 3, currentPage: 3, size: 2 } }],
  ])('page %i of size %i', async (page, size, expected) => {
    await freshDatabase()
    await MomentService.insert(Array.from({ length: 5 }, (_, i) => ({ id: i + 1, uid: 2, createTime: (i + 1) * 1000 })))
    await MomentService.insert([{ id: 50, uid: 3, createTime: 99999 }])
    await CommentService.insert([
      { id: 1, momentId: 5, content: 'a' },
      { id: 2, momentId: 1, content: 'b' },
      { id: 3, momentId: 5, content: 'c' },
    ])
    const result = await MomentService.getFzList(size, page, { uid: 2 })
    const { ids, ...rest } = expected as { ids: number[] }
    expect(result.data.map((m) => m.id)).toEqual(ids)
    expect({ code: result.code, maxId: result.maxId, minId: result.minId, page: result.page }).toEqual(rest)
    expect(result.msg).toBe('查询成功~')
    const comments = Object.fromEntries(result.data.map((m) => [m.id, (m.commentList as { id: number }[]).map((c) => c.id)]))
    if (page === 0) expect(comments).toEqual({ 5: [1, 3], 4: [] })
    if (page === 2) expect(comments).toEqual({ 1: [2] })
  })
})
