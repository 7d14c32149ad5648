// The member grid of the group page and the chat settings: names, search and the first nineteen.
import type { Row } from '@/db'

export const GRID_LIMIT = 19

/** A member as the grid names them: their nickname in the group, else my alias for them, else their name. */
export function memberName(member: Row, aliasMap: Record<string, string>): string {
  return String(member.alias || aliasMap[String(member.uid)] || member.name || '')
}

/** Members whose name or nickname contains the text. */
export function filterMembers(members: readonly Row[], text: string): Row[] {
  const wanted = text.trim()
  if (!wanted) return [...members]
  return members.filter((m) => String(m.name ?? '').includes(wanted) || String(m.alias ?? '').includes(wanted))
}

/** The first nineteen unless expanded; `more` tells whether "查看更多群成员" is offered. */
export function visibleMembers(members: readonly Row[], expanded: boolean): { shown: Row[]; more: boolean } {
  const more = members.length > GRID_LIMIT
  return { shown: expanded || !more ? [...members] : members.slice(0, GRID_LIMIT), more }
}

export const isOwner = (group: Row | null, uid: number): boolean => group !== null && Number(group.uid) === uid

/** The owner's medal, or " 我 " on my own tile when I am not the owner. */
export function badgeOf(member: Row, group: Row | null, me: number): 'owner' | 'me' | null {
  const uid = Number(member.uid)
  if (isOwner(group, uid)) return 'owner'
  return uid === me ? 'me' : null
}
