// Loads the account snapshot (the two account-data answers) into the tables.
import { ownUserId } from './connection'
import { InitializeTable, type Row } from './table'

/** An account-data answer; only its `data` is read. */
export interface AccountAnswer {
  data?: Snapshot | null
}

/** `friendList`, `groupList`, `organization`, `silentNotificationList`, … as the service sends them. */
type Snapshot = Record<string, unknown>

type Records = Row[]

function list(value: unknown): Records {
  return Array.isArray(value) ? (value as Records) : []
}

function merged(first?: AccountAnswer | null, second?: AccountAnswer | null): Snapshot {
  return { ...(first?.data ?? {}), ...(second?.data ?? {}) }
}

function without(record: Row, ...keys: string[]): Row {
  const copy = { ...record }
  for (const key of keys) delete copy[key]
  return copy
}

// Silence types of the server's list.
const SILENT_USER = 1
const SILENT_GROUP = 2
const SILENT_OFFICIAL = 4

function silenced(snapshot: Snapshot, type: number): Set<number> {
  return new Set(
    list(snapshot.silentNotificationList)
      .filter((entry) => Number(entry.type) === type)
      .map((entry) => Number(entry.targetId)),
  )
}

const flag = (on: boolean) => (on ? 1 : 0)

/** Rule rows: the id is the user id's digits followed by 0 (blocked) or 1 (ignored). */
export function momentRules(snapshot: Snapshot): Row[] {
  const rules = (ids: unknown, type: 0 | 1, name: string) =>
    list(ids).map((id) => ({ id: Number(`${id}${type}`), targetId: Number(id), type, name }))
  return [...rules(snapshot.momentBlackedList, 0, 'Blacked'), ...rules(snapshot.momentIgnoredList, 1, 'Ignored')]
}

async function loadPeople(snapshot: Snapshot): Promise<void> {
  const quiet = silenced(snapshot, SILENT_USER)
  const friends = list(snapshot.friendList)
  const both = list(snapshot.bothList)
  const contacts = list(snapshot.contactList)
  const users = [...friends, ...both, ...contacts].map((user) => ({
    ...user,
    remove: 0,
    disturb: flag(quiet.has(Number(user.id))),
  }))
  await InitializeTable.insert(users, 'Users')
  await InitializeTable.insert(friends, 'Friends')
  await InitializeTable.insert(contacts, 'OrgRelations')
  await InitializeTable.insert(both, 'Boths')
}

async function loadGroups(snapshot: Snapshot): Promise<void> {
  const quiet = silenced(snapshot, SILENT_GROUP)
  const groups = list(snapshot.groupList)
  await InitializeTable.insert(
    groups.map((group) => ({
      ...without(group, 'memberList', 'robotList'),
      remove: 0,
      disturb: flag(quiet.has(Number(group.id))),
    })),
    'Groups',
  )
  // A member listed twice in one group is stored once, as first listed.
  const seen = new Set<string>()
  const members = groups
    .flatMap((group) => list(group.memberList))
    .filter((member) => {
      const key = `${member.uid}/${member.groupId}`
      if (seen.has(key)) return false
      seen.add(key)
      return true
    })
    .map((member) => ({ ...member, remove: 0 }))
  await InitializeTable.insert(members, 'Members')
  const robots = groups.flatMap((group) => list(group.robotList)).map((robot) => ({ ...robot, remove: 0 }))
  await InitializeTable.insert(robots, 'GroupRobots')
}

async function loadEmoticons(snapshot: Snapshot): Promise<void> {
  const packs = list(snapshot.emoticonList)
  await InitializeTable.insert(
    packs.map((pack) => ({ ...without(pack, 'itemList'), remove: 0 })),
    'Emoticons',
  )
  await InitializeTable.insert(
    packs.flatMap((pack) => list(pack.itemList)),
    'EmoticonItems',
  )
}

async function loadOfficials(snapshot: Snapshot): Promise<void> {
  const quiet = silenced(snapshot, SILENT_OFFICIAL)
  const accounts = list(snapshot.microServerList)
  await InitializeTable.insert(
    accounts.map((account) => ({
      ...without(account, 'menuList'),
      remove: 0,
      disturb: flag(quiet.has(Number(account.id))),
    })),
    'Officials',
  )
  await InitializeTable.insert(
    accounts.flatMap((account) => list(account.menuList)),
    'OfficialMenus',
  )
}

async function loadOrganization(snapshot: Snapshot): Promise<void> {
  const organization = snapshot.organization as Row | null | undefined
  if (!organization) return
  const departments = list(organization.departmentList)
  await InitializeTable.insert([{ ...without(organization, 'departmentList', 'memberList'), remove: 0 }], 'Organizations')
  await InitializeTable.insert(
    departments.map((department) => ({ ...department, remove: 0 })),
    'Departments',
  )
  const departmentNames = new Map(departments.map((d) => [d.id, d.name]))
  await InitializeTable.insert(
    list(organization.memberList).map((member) => ({
      ...member,
      departName: departmentNames.get(member.departmentId),
      organizationName: organization.name,
      remove: 0,
    })),
    'DepartmentMembers',
  )
}

/** Writes the account snapshot into the tables, step after step. */
export async function initInsertData(accountData?: AccountAnswer | null, accountDataSecond?: AccountAnswer | null): Promise<void> {
  const snapshot = merged(accountData, accountDataSecond)
  await InitializeTable.insert(momentRules(snapshot), 'MomentPermision')
  await loadPeople(snapshot)
  await loadGroups(snapshot)
  await loadEmoticons(snapshot)
  await loadOfficials(snapshot)
  await loadOrganization(snapshot)
  await InitializeTable.insert(list(snapshot.silentNotificationList), 'Disturbs')
  localStorage.setItem(`${ownUserId()}_WEB`, 'true')
}

/** Rebuilds the organization tables from fresh account-data answers. */
export async function refreshOrg(accountData?: AccountAnswer | null, accountDataSecond?: AccountAnswer | null): Promise<void> {
  await InitializeTable.clearTable('Organizations')
  await InitializeTable.clearTable('Departments')
  await InitializeTable.clearTable('DepartmentMembers')
  await loadOrganization(merged(accountData, accountDataSecond))
}
