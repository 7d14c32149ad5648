// The account's flat menu list as the bar shows it: entries under their parents.
import type { MicroServerMenu } from '@/net/types'

export interface MenuNode extends MicroServerMenu {
  level?: number
  children?: MenuNode[]
}

/** An entry whose parent is in the list becomes its child; the others are top-level, in the order received. */
export function menuTree(entries: readonly MicroServerMenu[]): MenuNode[] {
  const nodes = new Map<number, MenuNode>(entries.map((entry) => [Number(entry.id), { ...entry }]))
  const top: MenuNode[] = []
  for (const entry of entries) {
    const node = nodes.get(Number(entry.id)) as MenuNode
    const parent = nodes.get(Number(entry.parentId))
    if (parent && parent !== node) {
      parent.level = parent.level ?? 1
      node.level = parent.level + 1
      parent.children = [...(parent.children ?? []), node]
    } else top.push(node)
  }
  return top
}
