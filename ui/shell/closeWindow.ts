import { reactive } from 'vue'
import { currentLabel, hostWindow, isDesktopHost } from './bridge'
import { CLOSE_ACTION_KEY, Storage } from './storage'

// The session module comes with the database; a window loads it only when it is closed.
function exitSequence(): Promise<void> {
  return import('./session').then((session) => session.exitSequence()).catch((e: unknown) => console.error('退出失败', e))
}

function confirmBrowserExit(): Promise<void> {
  return import('./session').then((session) => session.confirmBrowserExit()).catch((e: unknown) => console.error('退出确认失败', e))
}

export { CLOSE_ACTION_KEY }
export type CloseAction = 'tray' | 'exit'

export const closeDialog = reactive({ open: false })

export function hideToTray(): void {
  void hostWindow.hide(currentLabel())
}

// The title bar's close button.
export function requestClose(): void {
  if (!isDesktopHost()) {
    void confirmBrowserExit()
    return
  }
  const action = Storage.get(CLOSE_ACTION_KEY)
  if (action === 'tray') hideToTray()
  else if (action === 'exit') void exitSequence()
  else closeDialog.open = true
}

export const TRAY_HIDE_DELAY_MS = 180

export function chooseCloseAction(action: CloseAction, remember: boolean): void {
  if (remember) Storage.set(CLOSE_ACTION_KEY, action)
  closeDialog.open = false
  if (action === 'tray') setTimeout(hideToTray, TRAY_HIDE_DELAY_MS)
  else void exitSequence()
}
