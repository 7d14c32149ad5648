// Who the picker offers: users that are not removed and, for forwarding, the groups I am still in.
import { GroupService, UserService, type Row } from '@/db'

export type PickedType = 'chat' | 'group'
export type PickedItem = Row & { type: PickedType }

export interface Candidate {
  key: string
  type: PickedType
  row: Row
  /** Alias or name: what the list shows and sorts by. */
  label: string
  /** Organization-department-title of a colleague; '' when unknown. */
  detail: string
}

const notRemoved = (row: Row) => Number(row.remove) !== 1

function orgLine(row: Row): string {
  if (row.DepartmentMembersid === null || row.DepartmentMembersid === undefined) return ''
  if (Number(row.DepartmentMembersremove) === 1) return ''
  return [row.organizationName, row.departName, row.title].filter((part) => part !== null && part !== undefined && part !== '').join('-')
}

/** Users of the local table, one per user (the first membership gives the organization line), without me. */
export async function userCandidates(me: number, aliasMap: Record<string, string>): Promise<Candidate[]> {
  const seen = new Set<number>()
  const out: Candidate[] = []
  for (const row of await UserService.getListWithMsg({})) {
    const id = Number(row.id)
    if (id === me || seen.has(id) || !notRemoved(row)) continue
    seen.add(id)
    out.push({
      key: `chat-${id}`,
      type: 'chat',
      row,
      label: String(aliasMap[id] || row.alias || row.name || ''),
      detail: orgLine(row),
    })
  }
  return out
}

export async function groupCandidates(): Promise<Candidate[]> {
  return (await GroupService.getTable()).filter(notRemoved).map((row) => ({
    key: `group-${String(row.id)}`,
    type: 'group' as const,
    row,
    label: String(row.name ?? ''),
    detail: '',
  }))
}

/** Search: groups by name, users by name or alias (Latin letters in any case). */
export function matches(candidate: Candidate, query: string): boolean {
  const wanted = query.trim().toLowerCase()
  if (!wanted) return true
  const fields = candidate.type === 'group' ? [candidate.row.name] : [candidate.row.name, candidate.row.alias, candidate.label]
  return fields.some((field) => typeof field === 'string' && field.toLowerCase().includes(wanted))
}

export const picked = (candidate: Candidate): PickedItem => ({ ...candidate.row, type: candidate.type })
