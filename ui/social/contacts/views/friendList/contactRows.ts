// The contact list's rows: the groups, then the users in letter groups.
import { GroupService, type Row } from '@/db'
import { groupByLetter, type LetterGroup } from '@/messaging/composer'
import { displayName, organizationLine } from '../../names'

export interface ContactRow {
  id: number
  name: string
  /** Organization-department-title; '' for someone outside the organization. */
  line: string
}

function contactRow(user: Readonly<Row>): ContactRow {
  const leftOrganization = Number(user.DepartmentMembersremove) === 1
  return { id: Number(user.id), name: displayName(user), line: leftOrganization ? '' : organizationLine(user) }
}

/** The listed users without me, in letter groups by the name the list shows. */
export function letterSections(users: readonly Readonly<Row>[], me: number): LetterGroup<ContactRow>[] {
  const rows = users.filter((user) => Number(user.id) !== me).map(contactRow)
  return groupByLetter(rows, (row) => row.name)
}

/** Groups I am still in. */
export async function listedGroups(): Promise<Row[]> {
  const groups = await GroupService.getTable()
  return groups.filter((group) => Number(group.remove) !== 1)
}

/** The groups whose name holds the query. */
export function groupsMatching(groups: readonly Row[], query: string): Row[] {
  return groups.filter((group) => String(group.name ?? '').includes(query))
}

/** How far above a highlighted row the list stops when it scrolls to it. */
export const SCROLL_MARGIN = { group: 150, user: 180 } as const
