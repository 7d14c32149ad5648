// A group call's members: the list a window shows, the maps the service is sent, and how many the
// member picker lets one invite.

export interface Member {
  uid: number
  name: string
}

/** The service's form of a member list: user id → name. */
export type MemberMap = Record<string, string>

export const GROUP_MEMBER_LIMIT = 9

export const limitText = (limit: number) => `最多只能邀请${limit}个成员`
export const EMPTY_PICK_TEXT = '请现选择成员'

export function memberMap(members: readonly Member[]): MemberMap {
  const map: MemberMap = {}
  for (const m of members) map[String(m.uid)] = m.name
  return map
}

/** An invitation's `content` (user id → name, the initiator included) in ascending user id order. */
export function membersFromContent(content: unknown): Member[] {
  let value: unknown = content
  if (typeof content === 'string') {
    try {
      value = JSON.parse(content)
    } catch {
      return []
    }
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return []
  return Object.entries(value as Record<string, unknown>)
    .map(([id, name]) => ({ uid: Number(id), name: typeof name === 'string' ? name : '' }))
    .filter((m) => Number.isInteger(m.uid) && m.uid > 0)
    .sort((a, b) => a.uid - b.uid)
}

/** `list` followed by those of `added` it does not hold yet. */
export function appendMembers(list: readonly Member[], added: readonly Member[]): Member[] {
  const out = [...list]
  for (const m of added) if (!out.some((o) => o.uid === m.uid)) out.push(m)
  return out
}

/**
 * Why picking one more user is refused, or null when it is allowed: the users already in the call
 * (for a new call, the initiator), those picked and the new one may not exceed the limit.
 */
export function pickRefusal(inCall: number, picked: number, limit = GROUP_MEMBER_LIMIT): string | null {
  return inCall + picked + 1 > limit ? limitText(limit) : null
}

export interface PickState {
  picked: readonly number[]
  /** Users already in the call: shown marked, never picked again. */
  inCall: ReadonlySet<number>
  /** How many count as in the call for the limit (the initiator alone for a new call). */
  inCallCount: number
  limit?: number
}

/** A click on an entry: it is picked, put back, or refused with the limit's text. */
export function togglePick(state: PickState, uid: number): { picked: number[]; refusal: string | null } {
  if (state.inCall.has(uid)) return { picked: [...state.picked], refusal: null }
  if (state.picked.includes(uid)) return { picked: state.picked.filter((id) => id !== uid), refusal: null }
  const refusal = pickRefusal(state.inCallCount, state.picked.length, state.limit)
  return refusal ? { picked: [...state.picked], refusal } : { picked: [...state.picked, uid], refusal: null }
}
