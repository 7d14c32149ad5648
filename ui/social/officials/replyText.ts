// What a text record of an account chat shows.

/**
 * A menu answer is stored as the webhook's whole `data`; a text one among them shows its `content`.
 * Anything else is shown as stored.
 */
export function shownText(content: unknown): string {
  const text = String(content ?? '')
  if (!text.startsWith('{')) return text
  try {
    const data: unknown = JSON.parse(text)
    if (data && typeof data === 'object' && typeof (data as { content?: unknown }).content === 'string')
      return (data as { content: string }).content
  } catch {
    // Not JSON: a text that starts with a brace.
  }
  return text
}

// Two records further apart than this get a time line between them.
export const TIME_LINE_GAP = 12000

export function needsTimeLine(timestamp: number, previous: number | null): boolean {
  return previous === null || timestamp - previous > TIME_LINE_GAP
}
