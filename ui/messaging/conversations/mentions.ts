// Mention markers: "@" + my name in the content, or "atAll" in the title.
import type { MentionMarker } from './types'

export function mentionsMe(content: unknown, title: unknown, myName: string): boolean {
  const text = typeof content === 'string' ? content : ''
  const head = typeof title === 'string' ? title : ''
  return (myName !== '' && text.includes('@' + myName)) || head.includes('atAll')
}

export function mentionMarker(author: number): MentionMarker {
  return { action: '3', extra: author, isClick: 0, isT: 1, sender: '3' }
}

export function parseSymbols(symbols: unknown): MentionMarker[] {
  if (typeof symbols !== 'string' || symbols === '') return []
  try {
    const list: unknown = JSON.parse(symbols)
    return Array.isArray(list) ? (list as MentionMarker[]) : []
  } catch {
    return []
  }
}

/** The symbols text with a marker for `author` added, unless one is there already. */
export function withMention(symbols: unknown, author: number): string {
  const list = parseSymbols(symbols)
  if (!list.some((m) => Number(m.extra) === author)) list.push(mentionMarker(author))
  return JSON.stringify(list)
}

export function hasMention(symbols: unknown): boolean {
  return parseSymbols(symbols).length > 0
}
