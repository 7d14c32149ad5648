// One accessor per table, with the join and paging queries the views use.
import { database, table } from './connection'
import { withoutColumn, type Where } from './filter'
import { leftJoin } from './join'
import { BaseTable, select, sortRows, type OrderBy, type Row } from './table'

export interface PageInfo {
  count: number
  countPage: number
  currentPage: number
  size: number
}

export interface PageResult {
  code: number
  msg: string
  minId: number
  maxId: number
  data: Row[]
  page: PageInfo
}

const QUERY_OK = '查询成功~'

function bounds(rows: readonly Row[]): { minId: number; maxId: number } {
  if (rows.length === 0) return { minId: 0, maxId: 0 }
  return { minId: rows[rows.length - 1].id as number, maxId: rows[0].id as number }
}

// Ties in the same millisecond follow the service id; records without one yet, the local id.
const NEWEST_FIRST = [
  { by: 'timestamp', type: 'desc' },
  { by: 'messageId', type: 'desc' },
  { by: 'id', type: 'desc' },
] as const

async function withAppendix(messages: Row[]): Promise<Row[]> {
  const ids = [...new Set(messages.map((m) => m.appendixId).filter((id) => typeof id === 'number' && id >= 0))]
  const appendixes = ids.length ? await select('Chatappendixs', { id: { in: ids as number[] } }) : []
  return leftJoin(messages, 'Messages', appendixes, 'Chatappendixs', 'appendixId', 'id')
}

class MessageTable extends BaseTable {
  constructor() {
    super('Messages')
  }

  /** Messages with their appendix, newest first, at most `limit` when given. */
  getListWithMsg(where: Where, _order?: unknown, limit?: number): Promise<Row[]> {
    return database().transaction('r', [table('Messages'), table('Chatappendixs')], async () => {
      const rows = sortRows(await select('Messages', where), NEWEST_FIRST)
      return withAppendix(limit === undefined ? rows : rows.slice(0, limit))
    })
  }

  getAllMessage(where: Where): Promise<Row[]> {
    return this.getListWithMsg(where)
  }

  /**
   * One page of messages, newest first; the count ignores the id bounds of `where` and the
   * cursor `before` (records shown before one of the conversation's records).
   */
  getMessagePageData(where: Where, page: number, pageSize?: number, before?: Where): Promise<PageResult> {
    return database().transaction('r', [table('Messages'), table('Chatappendixs')], async () => {
      const count = (await select('Messages', withoutColumn(where, 'id'))).length
      const sorted = sortRows(await select('Messages', before ? [where, before] : where), NEWEST_FIRST)
      const data = await withAppendix(pageSize ? sorted.slice(0, pageSize) : sorted)
      const size = pageSize || data.length
      return {
        code: 200,
        msg: QUERY_OK,
        ...bounds(data),
        data,
        page: { count, countPage: size ? Math.ceil(count / size) : 0, currentPage: page, size },
      }
    })
  }
}

/** Conversation list order: pinned first, then by the time of the last message. */
export const REPLY_ORDER: readonly OrderBy[] = [
  { by: 'top', type: 'desc' },
  { by: 'updatetime', type: 'desc' },
]

class ReplyTable extends BaseTable {
  constructor() {
    super('Replys')
  }

  /** Conversations with their last message; pinned first, then the most recent. */
  getListWithMsg(where: Where): Promise<Row[]> {
    return database().transaction('r', [table('Replys'), table('Messages')], async () => {
      const replys = await select('Replys', where)
      const ids = [...new Set(replys.map((r) => r.messageId).filter((id) => typeof id === 'number'))]
      const messages = ids.length ? await select('Messages', { messageId: { in: ids as number[] } }) : []
      return sortRows(leftJoin(replys, 'Replys', messages, 'Messages', 'messageId', 'messageId'), REPLY_ORDER)
    })
  }

  setCulnumTop(where: Where, top: number): Promise<number> {
    return this.editDatas(where, { top })
  }
}

class UserTable extends BaseTable {
  constructor() {
    super('Users')
  }

  /** Users with their department memberships (one row per membership). */
  getListWithMsg(where?: Where): Promise<Row[]> {
    return database().transaction('r', [table('Users'), table('DepartmentMembers')], async () => {
      const users = await select('Users', where)
      const ids = users.map((u) => u.id as number)
      const members = ids.length ? await select('DepartmentMembers', { uid: { in: ids } }) : []
      return leftJoin(users, 'Users', members, 'DepartmentMembers', 'id', 'uid')
    })
  }
}

class DepartmentMemberTable extends BaseTable {
  constructor() {
    super('DepartmentMembers')
  }

  /** Department members with their user record. */
  getListWithMsg(where?: Where): Promise<Row[]> {
    return database().transaction('r', [table('DepartmentMembers'), table('Users')], async () => {
      const members = await select('DepartmentMembers', where)
      const uids = [...new Set(members.map((m) => m.uid as number))]
      const users = uids.length ? await select('Users', { id: { in: uids } }) : []
      return leftJoin(members, 'DepartmentMembers', users, 'Users', 'uid', 'id')
    })
  }
}

class MemberTable extends BaseTable {
  constructor() {
    super('Members')
  }

  /** Group members, the owner (type 1) first. */
  async getMemebers(where?: Where): Promise<Row[]> {
    return sortRows(await select('Members', where), { by: 'type', type: 'desc' })
  }
}

class MomentTable extends BaseTable {
  constructor() {
    super('Moments')
  }

  /** One page of moments, newest first, each with its comments in `commentList`. */
  getFzList(pageSize: number, page: number, where?: Where): Promise<PageResult> {
    return database().transaction('r', [table('Moments'), table('Comments')], async () => {
      const all = sortRows(await select('Moments', where), [
        { by: 'createTime', type: 'desc' },
        { by: 'id', type: 'desc' },
      ])
      const rows = all.slice(page * pageSize, (page + 1) * pageSize)
      const ids = rows.map((m) => m.id as number)
      const comments = ids.length ? await select('Comments', { momentId: { in: ids } }) : []
      const data = rows.map((moment) => ({
        ...moment,
        commentList: comments.filter((c) => c.momentId === moment.id),
      }))
      return {
        code: data.length ? 200 : 0,
        msg: QUERY_OK,
        ...bounds(data),
        data,
        page: {
          count: all.length,
          countPage: pageSize ? Math.ceil(all.length / pageSize) : 0,
          currentPage: page,
          size: pageSize,
        },
      }
    })
  }
}

export const MessageService = new MessageTable()
export const ReplyService = new ReplyTable()
export const UserService = new UserTable()
export const DepartmentMemberService = new DepartmentMemberTable()
export const MemberService = new MemberTable()
export const MomentService = new MomentTable()

export const EmoticonService = new BaseTable('Emoticons')
export const EmoticonItemService = new BaseTable('EmoticonItems')
export const GroupService = new BaseTable('Groups')
export const GroupRobotService = new BaseTable('GroupRobots')
export const ChatappendixService = new BaseTable('Chatappendixs')
export const DisturbService = new BaseTable('Disturbs')
export const OfficialService = new BaseTable('Officials')
export const OfficialMenuService = new BaseTable('OfficialMenus')
export const OrganizationService = new BaseTable('Organizations')
export const DepartmentService = new BaseTable('Departments')
export const FriendService = new BaseTable('Friends')
export const OrgRelationService = new BaseTable('OrgRelations')
export const BothService = new BaseTable('Boths')
export const MomentPermisionService = new BaseTable('MomentPermision')
export const NewsService = new BaseTable('News')
export const CallService = new BaseTable('Calls')
export const CommentService = new BaseTable('Comments')
export const MomentRecordService = new BaseTable('MomentRecords')
