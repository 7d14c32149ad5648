// The desktop notification for a message, with the sender's picture when it can be fetched.
import { invoke } from '@/shell/bridge'
import type { ResolvedNotice } from './resolve'

export const ICON_MAX_BYTES = 256 * 1024
const ICON_TYPES = new Set(['image/png', 'image/jpeg'])
const ICON_WAIT_MS = 3000

async function dataUrl(blob: Blob, type: string): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer())
  let binary = ''
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000))
  return `data:${type};base64,${btoa(binary)}`
}

/** The picture at `url` as a data URL, or undefined: a missing picture never holds the notification up. */
export async function fetchIcon(url: string): Promise<string | undefined> {
  const abort = new AbortController()
  const timer = setTimeout(() => abort.abort(), ICON_WAIT_MS)
  try {
    const response = await fetch(url, { signal: abort.signal })
    if (!response.ok) return undefined
    const blob = await response.blob()
    const type = blob.type.split(';')[0].trim().toLowerCase()
    if (!ICON_TYPES.has(type) || blob.size === 0 || blob.size > ICON_MAX_BYTES) return undefined
    return await dataUrl(blob, type)
  } catch {
    return undefined
  } finally {
    clearTimeout(timer)
  }
}

export async function showDesktopNotification(notice: ResolvedNotice): Promise<void> {
  const icon = await fetchIcon(notice.avatar)
  await invoke('notification|notify', { title: notice.title, body: notice.body, ...(icon ? { icon } : {}) })
}
