import type { MessageTitle } from './types'

/** The title object of a message; an absent or unreadable title is an empty object. */
export function parseTitle(title: unknown): MessageTitle {
  if (title !== null && typeof title === 'object') return title as MessageTitle
  if (typeof title !== 'string' || title === '') return {}
  try {
    const parsed: unknown = JSON.parse(title)
    return parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as MessageTitle) : {}
  } catch {
    return {}
  }
}

/** A content text parsed as JSON, or null when it is not a JSON object. */
export function parseContent(content: unknown): Record<string, unknown> | null {
  if (typeof content !== 'string') return null
  try {
    const parsed: unknown = JSON.parse(content)
    return parsed !== null && typeof parsed === 'object' ? (parsed as Record<string, unknown>) : null
  } catch {
    return null
  }
}
