// The contact list as one run of items of known heights (fixed entries, groups, letter headers,
// users), so that only the items in view need rendering.
import type { Row } from '@/db'
import type { LetterGroup } from '@/messaging/composer'
import type { ContactRow } from './contactRows'

export type Entry = 'newFriends' | 'createGroup'

export type ContactItem =
  | { kind: 'entry'; key: string; entry: Entry }
  | { kind: 'group'; key: string; group: Row }
  | { kind: 'letter'; key: string; letter: string }
  | { kind: 'user'; key: string; user: ContactRow }

/** Heights in pixels; the list's style gives each item exactly this height. */
export const ITEM_HEIGHT = { entry: 56, group: 56, letter: 24, user: 56 } as const

export interface ContactLayout {
  items: ContactItem[]
  /** Where each item starts, and last where the list ends. */
  tops: number[]
}

export function contactLayout(
  entries: readonly Entry[],
  groups: readonly Row[],
  sections: readonly LetterGroup<ContactRow>[],
): ContactLayout {
  const items: ContactItem[] = entries.map((entry) => ({ kind: 'entry', key: `entry-${entry}`, entry }))
  for (const group of groups) items.push({ kind: 'group', key: `group-${group.id}`, group })
  for (const section of sections) {
    items.push({ kind: 'letter', key: `letter-${section.letter}`, letter: section.letter.toUpperCase() || '#' })
    for (const user of section.items) items.push({ kind: 'user', key: `user-${user.id}`, user })
  }
  const tops = [0]
  for (const item of items) tops.push(tops[tops.length - 1]! + ITEM_HEIGHT[item.kind])
  return { items, tops }
}

const rowId = (item: ContactItem) => (item.kind === 'group' ? String(item.group.id) : item.kind === 'user' ? String(item.user.id) : null)

/** Index of the row of the group or user with this id; -1 when it is not listed. */
export function rowIndex(items: readonly ContactItem[], kind: 'group' | 'user', id: string): number {
  return items.findIndex((item) => item.kind === kind && rowId(item) === id)
}
