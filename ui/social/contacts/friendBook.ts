// The local address book: who is a friend, a colleague or both, and the list the side bar shows.
import { BothService, FriendService, OrgRelationService, UserService, type Row } from '@/db'
import { store } from '@/shell/store'

const PERSON_COLUMNS = ['id', 'name', 'alias', 'telephone', 'email', 'gender', 'motto'] as const

function person(user: Readonly<Row>): Row {
  const row: Row = {}
  for (const column of PERSON_COLUMNS) if (user[column] !== undefined && user[column] !== null) row[column] = user[column]
  row.name = String(user.name ?? '')
  return row
}

async function upsert(service: typeof FriendService, row: Row): Promise<void> {
  const { id, ...changes } = row
  if (await service.getTotals({ id: id as number })) await service.editData(id as number, changes)
  else await service.insert([row])
}

/** Adding a friend locally: a colleague becomes "both", anyone else a plain friend; the user row is revived. */
export async function addFriendLocally(user: Readonly<Row>): Promise<void> {
  const id = Number(user.id)
  const base = { ...person(user), id }
  const [colleague] = await OrgRelationService.getTable({ id })
  let organizationId = user.organizationId
  if (colleague) {
    organizationId = colleague.organizationId
    await OrgRelationService.delDataById(id)
    await upsert(BothService, { ...base, organizationId })
  } else {
    await upsert(FriendService, base)
  }
  const stored: Row = { ...base, remove: 0, disturb: 0 }
  if (organizationId !== undefined && organizationId !== null) stored.organizationId = organizationId
  await upsert(UserService, stored)
}

/** Removing a friend locally: a colleague stays in the directory; anyone else is marked a former friend. */
export async function removeFriendLocally(id: number): Promise<void> {
  const [both] = await BothService.getTable({ id })
  if (both) {
    await BothService.delDataById(id)
    await upsert(OrgRelationService, both)
    return
  }
  await FriendService.delDataById(id)
  if (await UserService.getTotals({ id })) await UserService.editData(id, { remove: 1 })
}

/** Profile changes (name, motto) reach every copy of the user. */
export async function updateProfile(id: number, changes: { name?: string; motto?: string }): Promise<void> {
  for (const service of [UserService, FriendService, BothService, OrgRelationService]) {
    if (await service.getTotals({ id })) await service.editData(id, changes)
  }
}

/** A listed user matches a search text when the name or the alias holds it, whatever the case. */
function matchesFriend(user: Readonly<Row>, query: string): boolean {
  const needle = query.toLowerCase()
  const holds = (text: unknown) => typeof text === 'string' && text.toLowerCase().includes(needle)
  return !needle || holds(user.name) || holds(user.alias)
}

/** `findFriends`: listable users with their department line; a query matches name or alias. */
export async function findFriends(query = ''): Promise<Row[]> {
  const rows = await UserService.getListWithMsg({ remove: 0 })
  const seen = new Set<unknown>()
  return rows.filter((row) => {
    if (seen.has(row.id)) return false
    seen.add(row.id)
    return matchesFriend(row, query)
  })
}

/** Reloads the side bar's users into the store. */
export async function loadFriendList(query = ''): Promise<Row[]> {
  const rows = await findFriends(query)
  store.commit('user/SET_FRIENDLIST', rows)
  return rows
}

/** Shows in the side bar those of the users already read that match a query, with no second read. */
export function showFriendList(users: readonly Row[], query: string): Row[] {
  const rows = users.filter((user) => matchesFriend(user, query))
  store.commit('user/SET_FRIENDLIST', rows)
  return rows
}

/** `findUser`: the stored user, or an empty record. */
export async function findUser(id: number): Promise<Row> {
  const [user] = await UserService.getListWithMsg({ id })
  return user ?? {}
}
