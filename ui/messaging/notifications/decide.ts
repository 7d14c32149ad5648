// For one live message: sound, pop-up, tray flash and desktop notification, by focus and visibility.
import type { PushMessage } from '@/net/push/frame'
import { currentLabel, hostWindow, invoke, isDesktopHost } from '@/shell/bridge'
import { bus } from '@/shell/bus'
import { isCurrentConversation } from './current'
import { showDesktopNotification } from './desktop'
import { ensureNotificationPermission, permissionKnownGranted } from './permission'
import { resolveConversation } from './resolve'
import { notificationsEnabled } from './settings'
import { playMessageSound } from './sound'

async function windowState(): Promise<{ focused: boolean; visible: boolean }> {
  if (!isDesktopHost()) return { focused: false, visible: true }
  const state = await hostWindow.state(currentLabel())
  return { focused: state.focused, visible: state.visible && !state.minimized }
}

/** True when the message was announced in full. */
export async function notifyNewMessage(message: PushMessage): Promise<boolean> {
  try {
    if (message.action === '109' || isCurrentConversation(message)) return false
    const notice = await resolveConversation(message)
    const host = isDesktopHost()
    const { focused, visible } = await windowState()
    playMessageSound().catch((e: unknown) => console.warn('消息提示音播放失败', e))
    if (visible) bus.emit('new-message-popup', notice)
    if (!host || (focused && visible)) return true
    invoke('set_tray_flash', { flashing: true }).catch((e: unknown) => console.warn('托盘闪烁失败', e))
    if (!notificationsEnabled()) return false
    if (!permissionKnownGranted() && !(await ensureNotificationPermission())) return false
    await showDesktopNotification(notice)
    return true
  } catch (e) {
    console.warn('消息通知发送失败', e)
    return false
  }
}
