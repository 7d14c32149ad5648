// The member picker's rules: who is offered, who is already in, and what a click does.
import type { Row } from '@/db'
import { groupByLetter, type LetterGroup } from '@/messaging/composer'
import { displayName } from '@/social/contacts'
import type { Picked } from '../actions'
import { memberName } from '../memberGrid'

/** 1: users of the address book ("选择联系人"); 0: the group's members ("选择群成员"). */
export type PickerType = 0 | 1

export const PICKER_TITLE: Record<PickerType, string> = { 1: '选择联系人', 0: '选择群成员' }

export interface PickEntry {
  id: number
  name: string
  alias: string
  /** What the list shows and sorts by. */
  label: string
}

/** Users (type 1, keyed by `id`) or members (type 0, keyed by `uid`), without me. */
export function pickEntries(rows: readonly Row[], type: PickerType, me: number, aliasMap: Record<string, string>): PickEntry[] {
  const seen = new Set<number>()
  const entries: PickEntry[] = []
  for (const row of rows) {
    const id = Number(type === 1 ? row.id : row.uid)
    if (id === me || seen.has(id)) continue
    seen.add(id)
    const label = type === 1 ? displayName(row, aliasMap) : memberName(row, aliasMap)
    entries.push({ id, name: String(row.name ?? ''), alias: String(row.alias ?? ''), label })
  }
  return entries
}

/** Entries whose name or alias holds the text, in letter groups. */
export function pickSections(entries: readonly PickEntry[], text: string): LetterGroup<PickEntry>[] {
  const wanted = text.trim().toLowerCase()
  const holds = (field: string) => field.toLowerCase().includes(wanted)
  const found = wanted ? entries.filter((e) => holds(e.name) || holds(e.alias) || holds(e.label)) : entries
  return groupByLetter(found, (e) => e.label)
}

/** Row heights of the picker's list, in pixels; its styles give them. */
export const LETTER_HEIGHT = 24
export const ENTRY_HEIGHT = 38

export type PickRow = { kind: 'letter'; key: string; letter: string } | { kind: 'entry'; key: string; entry: PickEntry }

/** The letter groups as one list of rows; row `i` starts at `tops[i]`, and the last top is where the list ends. */
export function pickRows(sections: readonly LetterGroup<PickEntry>[]): { rows: PickRow[]; tops: number[] } {
  const rows: PickRow[] = []
  const tops: number[] = [0]
  for (const section of sections) {
    rows.push({ kind: 'letter', key: `l${section.letter}`, letter: section.letter })
    tops.push(tops.at(-1)! + LETTER_HEIGHT)
    for (const entry of section.items) {
      rows.push({ kind: 'entry', key: `e${entry.id}`, entry })
      tops.push(tops.at(-1)! + ENTRY_HEIGHT)
    }
  }
  return { rows, tops }
}

/** A click picks an entry, or puts it back; members already in the group cannot be picked. */
export function toggled(picked: readonly PickEntry[], entry: PickEntry, inGroup: ReadonlySet<number>): PickEntry[] {
  if (inGroup.has(entry.id)) return [...picked]
  return picked.some((p) => p.id === entry.id) ? picked.filter((p) => p.id !== entry.id) : [...picked, entry]
}

/** The entries given as chosen already (the chat's peer when a group is made from a chat). */
export function initiallyPicked(entries: readonly PickEntry[], ids: readonly number[], inGroup: ReadonlySet<number>): PickEntry[] {
  return ids.map((id) => entries.find((e) => e.id === id)).filter((e): e is PickEntry => e !== undefined && !inGroup.has(e.id))
}

/** What the caller gets: ids and the names the service and the notices use. */
export const handedOver = (picked: readonly PickEntry[]): Picked[] => picked.map((p) => ({ id: p.id, name: p.name || p.label }))
