// What a new message raises: sound, pop-up, tray flash, desktop notification and the badge.
import { registerNewMessageNotice } from '@/push/handlers'
import { invoke, isDesktopHost, listen } from '@/shell/bridge'
import { bus } from '@/shell/bus'
import { registerHooks } from '@/shell/hooks'
import { slots } from '@/shell/slots'
import { installBadge } from './badge'
import { notifyNewMessage } from './decide'
import MessagePopup from './MessagePopup.vue'
import { ensureNotificationPermission } from './permission'
import { showPopup } from './popupStack'
import { setNotificationsEnabled } from './settings'

export { isCurrentConversation } from './current'
export { avatarUrl, conversationRoute, resolveConversation, type ResolvedNotice } from './resolve'
export { notifyNewMessage } from './decide'
export { ensureNotificationPermission } from './permission'
export { playMessageSound, playWebMessageSound } from './sound'
export { playHangup, ringAllowed, startRing, stopRing } from './callTones'
export { isSoundEnabled, notificationsEnabled, readSettings, setNotificationsEnabled, setSoundEnabled, type SoundKind } from './settings'

// The tray stops flashing whenever a window of this app gains the focus.
function stopFlashOnFocus(): () => void {
  const unlisten = listen<{ focused: boolean }>('window-focus', ({ focused }) => {
    if (focused) invoke('set_tray_flash', { flashing: false }).catch((e: unknown) => console.warn('托盘闪烁停止失败', e))
  })
  unlisten.catch((e: unknown) => console.error('窗口焦点监听失败', e))
  return () =>
    void unlisten.then(
      (stop) => stop(),
      () => {},
    )
}

/** Registers the notice, hooks, pop-up stack and (in the host) badge and focus handling; returns their removal. */
export function installNotifications(): () => void {
  const removals = [registerNewMessageNotice(notifyNewMessage)]
  registerHooks({ setNotificationsEnabled, askNotificationPermission: () => void ensureNotificationPermission() })
  slots.messagePopup = MessagePopup
  bus.on('new-message-popup', showPopup)
  removals.push(() => bus.off('new-message-popup', showPopup))
  if (isDesktopHost()) removals.push(installBadge(), stopFlashOnFocus())
  return () => {
    for (const remove of removals) remove()
    slots.messagePopup = null
  }
}
