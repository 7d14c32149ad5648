// The two notification settings in local storage, read with their lenient parsing rules.
import { Storage } from '@/shell/storage'

export const NOTIFICATIONS_KEY = 'desktop_notifications_enabled'
export const SOUNDS_KEY = 'zuno_notification_sounds'

export type SoundKind = 'message' | 'voice' | 'video'
export type SoundSettings = Record<SoundKind, boolean>

export interface NotificationSettings {
  desktop: boolean
  sounds: SoundSettings
}

const SOUND_DEFAULTS: SoundSettings = { message: true, voice: true, video: true }

/** On unless the stored value is JSON `false` (or, when it is no JSON, the text "false"). */
export function notificationsEnabled(): boolean {
  const text = Storage.get(NOTIFICATIONS_KEY)
  if (text === null || text === '') return true
  try {
    return JSON.parse(text) !== false
  } catch {
    return text !== 'false'
  }
}

export function setNotificationsEnabled(on: boolean): void {
  Storage.set(NOTIFICATIONS_KEY, on)
}

function storedSounds(): Record<string, unknown> {
  const stored = Storage.getJSON<unknown>(SOUNDS_KEY, {})
  return stored !== null && typeof stored === 'object' && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {}
}

function soundSettings(): SoundSettings {
  const stored = storedSounds()
  const kinds = Object.keys(SOUND_DEFAULTS) as SoundKind[]
  return Object.fromEntries(kinds.map((kind) => [kind, stored[kind] !== false])) as SoundSettings
}

export function isSoundEnabled(kind: SoundKind): boolean {
  return soundSettings()[kind]
}

export function setSoundEnabled(kind: SoundKind, on: boolean): void {
  Storage.set(SOUNDS_KEY, { ...soundSettings(), [kind]: on })
}

export function readSettings(): NotificationSettings {
  return { desktop: notificationsEnabled(), sounds: soundSettings() }
}
