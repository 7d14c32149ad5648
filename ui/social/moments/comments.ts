// A moment's comments and praises: what a card lists, and what deleting one leaves.
import { emojToHtml, escapeHtml } from '@/messaging/model'
import { sanitizeHtml } from '@/messaging/views'

export interface MomentComment {
  id: number
  momentId: number
  uid: number
  /** 0 comment, 1 reply, 2 praise. */
  type: number
  parentId?: number
  content?: string
  deleted?: number
  createTime?: number
}

export const PRAISE = 2
export const EMPTY_COMMENT = '内容不能为空'

export const praisesOf = (list: readonly MomentComment[]) => list.filter((c) => c.type === PRAISE)
export const shownComments = (list: readonly MomentComment[]) => list.filter((c) => c.type !== PRAISE && !c.deleted)
export const praiseBy = (list: readonly MomentComment[], uid: number) => list.find((c) => c.type === PRAISE && c.uid === uid)

/**
 * The list once the comment is deleted: a comment that replies hang on stays as a hidden
 * placeholder (`kept` true), anything else goes.
 */
export function withoutComment(list: readonly MomentComment[], id: number): { list: MomentComment[]; kept: boolean } {
  const kept = list.some((c) => c.parentId === id && c.id !== id)
  return {
    kept,
    list: kept ? list.map((c) => (c.id === id ? { ...c, deleted: 1 } : c)) : list.filter((c) => c.id !== id),
  }
}

/** The editor's text as sent: one line per line typed, blank lines and the trailing break dropped. */
export function commentText(typed: string): string {
  return typed
    .split(/\r?\n/)
    .map((line) => line.trimEnd())
    .filter((line) => line.trim())
    .join('\n')
}

/** A comment's text as HTML: escaped, emoji codes as pictures, lines as breaks, then sanitised. */
export function commentHtml(content: string): string {
  return sanitizeHtml(emojToHtml(escapeHtml(content), 18).replace(/\n/g, '<br/>'))
}
