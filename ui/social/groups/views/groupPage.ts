// What the group page and the chat settings read of a group, and which controls each role gets.
import type { Row } from '@/db'
import { isOwner } from '../memberGrid'
import { groupRow, memberRow, membersOf, robotsOf } from '../records'

export interface GroupPage {
  group: Row | null
  members: Row[]
  robots: Row[]
  /** My member row; null once I am out. */
  own: Row | null
  /** Missing here, or I am no longer in it. */
  removed: boolean
}

export async function loadGroupPage(id: number, me: number): Promise<GroupPage> {
  const [group, members, robots, own] = await Promise.all([groupRow(id), membersOf(id), robotsOf(id), memberRow(id, me)])
  const removed = group === null || Number(group.remove) === 1
  return { group, members, robots, own, removed }
}

export interface GroupControls {
  owner: boolean
  /** Minus tile, names and notices, "全员禁言", "转让群", "解散群组". */
  manage: boolean
  /** "+" tile, nickname, do-not-disturb, "发消息". */
  take: boolean
  /** "删除并退出": members only; the owner hands the group over or dissolves it. */
  leave: boolean
}

export function controlsOf(page: GroupPage, me: number): GroupControls {
  if (page.removed) return { owner: false, manage: false, take: false, leave: false }
  const owner = isOwner(page.group, me)
  return { owner, manage: owner, take: true, leave: !owner }
}

/** "我的群昵称": my nickname, else my name. */
export function ownNickname(page: GroupPage, myName: string): string {
  return String(page.own?.alias || myName)
}

export interface GroupSwitches {
  silenced: boolean
  muted: boolean
  pinned: boolean
}

/** The chat settings' switches: the group row knows silence and muting; only an entry can be pinned. */
export function switchesOf(group: Row | null, entries: readonly Row[], groupId: number): GroupSwitches {
  const entry = entries.find((row) => row.type === 'group' && Number(row.sender) === groupId)
  return {
    silenced: Number(group?.disturb) === 1,
    muted: Number(group?.state) === 1,
    pinned: Number(entry?.top) === 1,
  }
}
