// "@" mentions in a group's editor: when the panel opens, what a choice inserts, which mentions survive edits.
import type { Row } from '@/db'

/** A member or robot chosen in the panel (or from an avatar menu). */
export interface Mention {
  kind: 'member' | 'robot'
  /** User id of a member; robot id of a robot. */
  id: number
  name: string
  /** Position of the "@" the mention was chosen for, in the editor HTML of that moment. */
  at: number
  uuid?: string
  webhook?: string
}

/** What the panel offers: a member, everyone, or a robot. */
export type MentionChoice =
  | { kind: 'all' }
  | { kind: 'member'; id: number; name: string }
  | { kind: 'robot'; id: number; name: string; uuid: string; webhook: string }

export const EVERYONE = '所有人'
const GAP = '&nbsp;&nbsp;'

/**
 * A key press that may type "@": Shift+2, any key while an input method composes, or a key
 * reporting "@" itself (layouts where "@" sits elsewhere, such as AltGr+0 or AltGr+Q).
 */
export function armsMention(event: { shiftKey: boolean; keyCode: number; key?: string }): boolean {
  return (event.shiftKey && event.keyCode === 50) || event.keyCode === 229 || event.key === '@'
}

export type PanelDecision = 'open' | 'stay' | 'close'

/**
 * While armed: close without an "@", stay shut when the last "@" already holds a mention, close
 * once a space ends what was typed after it (no name was picked), else open.
 */
export function panelDecision(html: string, chosen: readonly Mention[]): PanelDecision {
  const last = html.lastIndexOf('@')
  if (last < 0) return 'close'
  if (chosen.some((m) => m.at === last)) return 'stay'
  return typedQuery(html) === null ? 'close' : 'open'
}

const ENTITIES: Record<string, string> = { '&nbsp;': ' ', '&amp;': '&', '&lt;': '<', '&gt;': '>' }

/** The text typed after the last "@": what the panel filters by; null once a space or line ends it. */
export function typedQuery(html: string): string | null {
  const last = html.lastIndexOf('@')
  if (last < 0) return null
  const text = html
    .slice(last + 1)
    .replace(/<(br|div|p)\b[^>]*>/gi, ' ')
    .replace(/<[^>]*>/g, '')
    .replace(/&(nbsp|amp|lt|gt);/g, (entity) => ENTITIES[entity])
  return /\s/.test(text) ? null : text
}

/** Mentions whose name still occurs in the editor. */
export function keptMentions(html: string, chosen: readonly Mention[]): Mention[] {
  return chosen.filter((m) => html.includes(escapeText(m.name)))
}

/** The composer's view of the mentions: member ids (`symborTitles`) and the robot (`robotItem`). */
export function mentionReport(chosen: readonly Mention[]): { symborTitles: number[]; robotItem: Mention | null } {
  const symborTitles = [...new Set(chosen.filter((m) => m.kind === 'member').map((m) => m.id))]
  const robots = chosen.filter((m) => m.kind === 'robot')
  return { symborTitles, robotItem: robots[robots.length - 1] ?? null }
}

/** What a choice does to the editor: the HTML put after the typed "@", or a replacement of everything. */
export function insertionFor(choice: MentionChoice): { clearFirst: boolean; html: string } {
  switch (choice.kind) {
    case 'all':
      return { clearFirst: false, html: EVERYONE + GAP }
    case 'member':
      return { clearFirst: false, html: escapeText(choice.name) + GAP }
    case 'robot':
      return { clearFirst: true, html: '@' + escapeText(choice.name) + GAP }
  }
}

/** The full mention text for an author picked from an avatar menu. */
export function authorMentionHtml(name: string): string {
  return '@' + escapeText(name) + GAP
}

/** The list entry a choice adds, or null ("所有人" adds none). */
export function mentionFor(choice: MentionChoice, at: number): Mention | null {
  switch (choice.kind) {
    case 'all':
      return null
    case 'member':
      return { kind: 'member', id: choice.id, name: choice.name, at }
    case 'robot':
      return { kind: 'robot', id: choice.id, name: choice.name, at: 0, uuid: choice.uuid, webhook: choice.webhook }
  }
}

/** Distance of the panel above the editor: it shrinks by 40 px per member below five. */
export function panelOffset(memberCount: number): number {
  return memberCount < 5 ? 240 - 40 * (5 - memberCount) : 240
}

const text = (value: unknown) => String(value ?? '').toLowerCase()

/** "所有人" is offered while nothing, or a part of it, has been typed. */
export function offersEveryone(query: string): boolean {
  return EVERYONE.includes(query.trim())
}

/** Members matching the search by name or group nickname. */
export function filterMembers(members: readonly Row[], query: string): Row[] {
  const q = query.trim().toLowerCase()
  if (!q) return [...members]
  return members.filter((m) => text(m.name).includes(q) || text(m.alias).includes(q))
}

/** Robots matching the search by name. */
export function filterRobots(robots: readonly Row[], query: string): Row[] {
  const q = query.trim().toLowerCase()
  if (!q) return [...robots]
  return robots.filter((r) => text(r.name).includes(q))
}

/** Names come from other people: they go into the editor as text, never as markup. */
export function escapeText(name: string): string {
  return name.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
}
