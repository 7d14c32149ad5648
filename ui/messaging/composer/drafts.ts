// Unsent editor text per user and conversation, kept in local storage so it survives reloads and restarts.
import { chatType } from '@/messaging/model'
import { Storage } from '@/shell/storage'
import { isEditorEmpty } from './editorText'
import type { Mention } from './mentions/mentionRules'

export interface Draft {
  html: string
  mentions: Mention[]
}

const EMPTY: Draft = { html: '', mentions: [] }

/** One key per user and conversation (its type and peer: actions "3" and "4" are the same group). */
export function draftKey(uid: number, action: string, peer: string): string {
  return `draft_${uid}_${chatType({ action })}_${peer}`
}

export function loadDraft(uid: number, action: string, peer: string): Draft {
  const stored = Storage.getJSON<Partial<Draft> | null>(draftKey(uid, action, peer), null)
  if (!stored || typeof stored.html !== 'string') return EMPTY
  return { html: stored.html, mentions: Array.isArray(stored.mentions) ? stored.mentions : [] }
}

/** Keeps the editor's content; an editor that counts as empty leaves no draft behind. */
export function saveDraft(uid: number, action: string, peer: string, draft: Draft): void {
  const key = draftKey(uid, action, peer)
  if (isEditorEmpty(draft.html)) Storage.del(key)
  else Storage.set(key, draft)
}
