// The favorites' categories, each a message format (none for all), and the filter they apply.

export interface Favorite {
  id: number
  format: string
  content: string
  extra: string
  timestamp: number
}

export const FAVORITE_CATEGORIES: readonly { label: string; format: string | null }[] = [
  { label: '全部收藏', format: null },
  { label: '文字', format: '0' },
  { label: '图片', format: '1' },
  { label: '视频', format: '3' },
  { label: '位置', format: '5' },
  { label: '文档', format: '4' },
  { label: '链接', format: '6' },
]

/** The route's `format` query as a category format; anything else means all. */
export function categoryOf(query: unknown): string | null {
  const format = Array.isArray(query) ? query[0] : query
  return FAVORITE_CATEGORIES.some((c) => c.format !== null && c.format === format) ? String(format) : null
}

export function favoritesOf(list: readonly Favorite[], format: string | null): Favorite[] {
  return format === null ? [...list] : list.filter((f) => f.format === format)
}

/** The sender name kept with the favorite, or empty. */
export function subtitleOf(favorite: Favorite): string {
  try {
    const extra: unknown = JSON.parse(favorite.extra || '{}')
    const subtitle = extra && typeof extra === 'object' ? (extra as Record<string, unknown>).subtitle : undefined
    return typeof subtitle === 'string' ? subtitle : ''
  } catch {
    return ''
  }
}

/** A service note as a favorite; null for anything that is not one. */
export function toFavorite(note: Record<string, unknown>): Favorite | null {
  const id = Number(note.id)
  if (!Number.isFinite(id) || typeof note.content !== 'string') return null
  return {
    id,
    format: String(note.format ?? '0'),
    content: note.content,
    extra: typeof note.extra === 'string' ? note.extra : JSON.stringify(note.extra ?? {}),
    timestamp: Number(note.timestamp) || 0,
  }
}
