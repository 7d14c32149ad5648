// Who the group call picker offers: a chat group's members ("选择群成员") or friends ("选择联系人"),
// each with the name the list shows, the organization line, and the name the service is sent.
import { MemberService, type Row } from '@/db'
import { groupByLetter, type LetterGroup } from '@/messaging/composer'
import { currentViewer } from '@/messaging/model'
import { displayName, findFriends, organizationLine } from '@/social/contacts'
import { memberName } from '@/social/groups'

export interface CallPickEntry {
  uid: number
  /** The user's own name: what the invitation and the record carry. */
  name: string
  /** What the list shows and sorts by (alias or group nickname first). */
  label: string
  line: string
}

export const pickerTitle = (groupId: number | null) => (groupId === null ? '选择联系人' : '选择群成员')

/** Entries of the rows without the local user: members are keyed by `uid`, friends by `id`. */
export function callPickEntries(
  rows: readonly Row[],
  members: boolean,
  me: number,
  aliasMap: Record<string, string>,
  lines: ReadonlyMap<number, string>,
): CallPickEntry[] {
  const seen = new Set<number>()
  const out: CallPickEntry[] = []
  for (const row of rows) {
    const uid = Number(members ? row.uid : row.id)
    if (!Number.isInteger(uid) || uid === me || seen.has(uid)) continue
    seen.add(uid)
    const label = members ? memberName(row, aliasMap) : displayName(row, aliasMap)
    out.push({ uid, name: String(row.name ?? '') || label, label, line: lines.get(uid) ?? '' })
  }
  return out
}

/** Entries whose name or shown name holds the text, in letter groups. */
export function callPickSections(entries: readonly CallPickEntry[], text: string): LetterGroup<CallPickEntry>[] {
  const wanted = text.trim().toLowerCase()
  const found = wanted ? entries.filter((e) => e.label.toLowerCase().includes(wanted) || e.name.toLowerCase().includes(wanted)) : entries
  return groupByLetter(found, (e) => e.label)
}

export async function loadCallPickEntries(groupId: number | null): Promise<CallPickEntry[]> {
  const viewer = currentViewer()
  const friends = await findFriends()
  const lines = new Map(friends.map((f) => [Number(f.id), organizationLine(f)]))
  if (groupId === null) return callPickEntries(friends, false, viewer.id, viewer.aliasMap, lines)
  const members = await MemberService.getMemebers({ groupId, remove: 0 })
  return callPickEntries(members, true, viewer.id, viewer.aliasMap, lines)
}
