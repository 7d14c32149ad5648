// This device's copy of the groups: the group row, its members and its robots.
import { GroupRobotService, GroupService, MemberService, ReplyService, UserService, type Row } from '@/db'
import { getGroup } from '@/net/api/groups'

const without = (row: Row, ...keys: string[]): Row => Object.fromEntries(Object.entries(row).filter(([k]) => !keys.includes(k)))

const list = (value: unknown): Row[] => (Array.isArray(value) ? (value as Row[]) : [])

/** One row per member, as first listed. */
function distinctMembers(groupId: number, members: Row[]): Row[] {
  const seen = new Set<string>()
  return members
    .filter((m) => !seen.has(String(m.uid)) && seen.add(String(m.uid)))
    .map((m) => ({ ...without(m, 'id'), groupId, uid: Number(m.uid), remove: 0 }))
}

/**
 * Stores the service's record of a group: members and robots are replaced by the lists
 * received; a known group keeps its do-not-disturb switch, a new one starts without it.
 * An entry kept from before (a member invited back) takes the owner and mute state of now.
 */
export async function storeGroupRecord(record: Row): Promise<Row> {
  const id = Number(record.id)
  const [known] = await GroupService.getTable({ id })
  await MemberService.delDataByIds({ groupId: id })
  await MemberService.insert(distinctMembers(id, list(record.memberList)))
  await GroupRobotService.delDataByIds({ groupId: id })
  await GroupRobotService.insert(list(record.robotList).map((r) => ({ ...r, groupId: id, remove: 0 })))
  const row: Row = { ...without(record, 'memberList', 'robotList'), id, remove: 0, disturb: known ? Number(known.disturb) || 0 : 0 }
  await GroupService.insert([row])
  await ReplyService.editDatas({ type: 'group', sender: id }, { uid: Number(row.uid) || 0, state: Number(row.state) || 0 })
  return row
}

/** Reads a group from the service and stores it; null when the service has none for me. */
export async function fetchGroup(id: number): Promise<Row | null> {
  const answer = await getGroup(id)
  if (answer.code !== 200 || !answer.data) return null
  return storeGroupRecord(answer.data as unknown as Row)
}

export async function groupRow(id: number): Promise<Row | null> {
  const [row] = await GroupService.getTable({ id })
  return row ?? null
}

/** The members still in the group, the owner first. */
export function membersOf(groupId: number): Promise<Row[]> {
  return MemberService.getMemebers({ groupId, remove: 0 })
}

export async function memberRow(groupId: number, uid: number): Promise<Row | null> {
  const [row] = await MemberService.getTable({ groupId, uid })
  return row ?? null
}

export function robotsOf(groupId: number): Promise<Row[]> {
  return GroupRobotService.getTable({ groupId, remove: 0 })
}

export function setGroupFields(id: number, changes: Row): Promise<number> {
  return GroupService.editData(id, changes)
}

export interface NewMember {
  uid: number
  name: string
}

/** Adds members; a row of the same user is replaced. */
export async function putMembers(groupId: number, members: readonly NewMember[], now = Date.now()): Promise<void> {
  if (members.length === 0) return
  const uids = members.map((m) => m.uid)
  await MemberService.delDataByIds({ groupId, uid: { in: uids } })
  await MemberService.insert(members.map((m) => ({ groupId, uid: m.uid, name: m.name, type: 0, remove: 0, alias: '', createtime: now })))
}

/** The stored users' names, for members picked from the address book. */
export async function usersAsMembers(uids: readonly number[]): Promise<NewMember[]> {
  const users = uids.length ? await UserService.getTable({ id: { in: [...uids] } }) : []
  const names = new Map(users.map((u) => [Number(u.id), String(u.name ?? '')]))
  return uids.map((uid) => ({ uid, name: names.get(uid) ?? '' }))
}

export function deleteMembers(groupId: number, uids: readonly number[]): Promise<number> {
  return uids.length ? MemberService.delDataByIds({ groupId, uid: { in: [...uids] } }) : Promise.resolve(0)
}

/** The new owner's row becomes the only one of type 1; the entry's owner follows, as the composer's mute mask spares him. */
export async function setOwner(groupId: number, uid: number): Promise<void> {
  await setGroupFields(groupId, { uid })
  await ReplyService.editDatas({ type: 'group', sender: groupId }, { uid })
  await MemberService.editDatas({ groupId }, { type: 0 })
  await MemberService.editDatas({ groupId, uid }, { type: 1 })
}

export function setMemberAlias(groupId: number, uid: number, alias: string): Promise<number> {
  return MemberService.editDatas({ groupId, uid }, { alias })
}

export async function replaceRobots(groupId: number, robots: readonly Row[]): Promise<void> {
  await GroupRobotService.delDataByIds({ groupId })
  await GroupRobotService.insert(robots.map((r) => ({ ...r, groupId, remove: 0 })))
}
