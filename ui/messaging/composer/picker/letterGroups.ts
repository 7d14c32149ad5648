// Letter groups of a user list: groups in letter order, names inside in locale order.
import { initialLetter } from './pinyin'

export interface LetterGroup<T> {
  letter: string
  items: T[]
}

const byLetter = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0)

export function groupByLetter<T>(items: readonly T[], label: (item: T) => string): LetterGroup<T>[] {
  const groups = new Map<string, T[]>()
  for (const item of items) {
    const letter = initialLetter(label(item))
    const members = groups.get(letter)
    if (members) members.push(item)
    else groups.set(letter, [item])
  }
  return [...groups.entries()]
    .sort(([a], [b]) => byLetter(a, b))
    .map(([letter, members]) => ({
      letter,
      items: members.sort((x, y) => label(x).localeCompare(label(y), 'zh-CN')),
    }))
}
