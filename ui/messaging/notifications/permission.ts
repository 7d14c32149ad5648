// Whether desktop notifications may be shown; asked once it matters.
import { invoke, isDesktopHost } from '@/shell/bridge'

let permissionReady = false

export function permissionKnownGranted(): boolean {
  return permissionReady
}

export async function ensureNotificationPermission(): Promise<boolean> {
  if (!isDesktopHost()) return false
  try {
    const web = typeof Notification === 'undefined' ? 'default' : Notification.permission
    if (web !== 'default') return web === 'granted'
    if ((await invoke<string>('notification|permission')) === 'granted') {
      permissionReady = true
      return true
    }
    return typeof Notification !== 'undefined' && (await Notification.requestPermission()) === 'granted'
  } catch {
    return false
  }
}
