// Plain-text and HTML helpers for message texts.

const LINE_BREAK = /<br(?: \/|\/)?>/gi

/** Line breaks become spaces, every other tag goes, the rest is trimmed. */
export function stripHtml(text: string): string {
  return text
    .replace(LINE_BREAK, ' ')
    .replace(/<[^>]*>/g, '')
    .trim()
}

const ENTITIES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }

/** Text made safe to place inside HTML. */
export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ENTITIES[c])
}
