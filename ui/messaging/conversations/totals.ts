// Unread totals: the chat tab's number and the application badge.
import { countUnread, DisturbService, isDatabaseOpen, NewsService, type Row } from '@/db'
import { bus } from '@/shell/bus'
import { store } from '@/shell/store'
import { me } from './current'

export interface UnreadTotals {
  chatNumber: number
  bookNumber: number
}

/** Muted targets by do-not-disturb type: 1 user, 2 group, 3 system, 4 official account. */
export type MutedSets = Record<1 | 2 | 3 | 4, Set<number>>

export function mutedSets(disturbs: readonly Row[]): MutedSets {
  const sets: MutedSets = { 1: new Set(), 2: new Set(), 3: new Set(), 4: new Set() }
  for (const row of disturbs) {
    const type = Number(row.type) as keyof MutedSets
    if (sets[type]) sets[type].add(Number(row.targetId))
  }
  return sets
}

// The four kinds of unread received records, each with the targets that exclude it.
const KINDS = [
  { type: 'chat', muted: 1, mine: (row: Readonly<Row>, uid: number) => row.receiver === uid },
  { type: 'system', muted: 3, mine: (row: Readonly<Row>, uid: number) => row.receiver === uid },
  { type: 'official', muted: 4, mine: (row: Readonly<Row>, uid: number) => row.receiver === uid },
  { type: 'group', muted: 2, mine: (row: Readonly<Row>, uid: number) => row.extra !== uid },
] as const

/** Whether an unread record counts in the chat tab: received, of a conversation kind, not silenced. */
export function countsInChatTab(muted: MutedSets, uid: number): (row: Readonly<Row>) => boolean {
  return (row) =>
    row.unread === 1 && KINDS.some((kind) => row.type === kind.type && kind.mine(row, uid) && !muted[kind.muted].has(Number(row.sender)))
}

/** Unread received records that count in the chat tab, given every unread record. */
export function countChatUnread(unreadRows: readonly Readonly<Row>[], muted: MutedSets, uid: number): number {
  return unreadRows.filter(countsInChatTab(muted, uid)).length
}

/** `handleTabBarBadge`: recounts `chatNumber`, `bookNumber` and the application badge. */
export async function handleTabBarBadge(): Promise<UnreadTotals | null> {
  if (!store.state.user.isLogin || !isDatabaseOpen()) return null
  const [disturbs, requests] = await Promise.all([DisturbService.getTable(), NewsService.getTotals({ unread: 1 })])
  const chatNumber = await countUnread(countsInChatTab(mutedSets(disturbs), me()))
  store.commit('user/SET_CHATNUMBER', chatNumber)
  store.commit('user/SET_BOOKNUMBER', requests)
  bus.emit('setAppBadge', chatNumber + requests)
  return { chatNumber, bookNumber: requests }
}
