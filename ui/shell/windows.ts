import { currentLabel, emit, exitProcess, hostWindow, isDesktopHost, listen as listenHost, type WindowOptions } from './bridge'
import { bus } from './bus'
import { installDragRegions } from './dragRegion'
import { withHook } from './hooks'
import { navigate } from './navigation'
import { siteinfo } from './siteinfo'
import { store } from './store'
import { isMainLabel, openWindow, SIGN_IN_WINDOW } from './windowRequests'

export { isDesktopHost }
export { FIRST_CHECK_MS, MAX_CHECKS, RETRY_MS, windowConfig } from './windowRequests'

// "win-create" reaches every app page; only the page that asked acts on it.
export interface WinCreateRequest extends WindowOptions {
  requestedBy: string
}

export const Windows = {
  createWin: openWindow,

  async listen(): Promise<void> {
    const own = currentLabel()
    await listenHost<WinCreateRequest>('win-create', ({ requestedBy, ...options }) => {
      if (requestedBy === own) void openWindow(options).catch((e: unknown) => console.error('窗口创建失败', e))
    })
    await listenHost('win-show', async () => {
      if (!isMainLabel(own)) return
      await hostWindow.show(own)
      await hostWindow.unminimize(own)
      await hostWindow.setFocus(own)
      bus.emit('app-window-shown')
    })
    await listenHost('win-hide', () => {
      if (isMainLabel(own)) void hostWindow.hide(own)
    })
    await listenHost('tray-check-update', () => {
      withHook('promptUpdateCheck', (check) => void check?.()).catch((e: unknown) => console.error('检查更新失败', e))
    })
    await listenHost('tray-about', () => {
      void navigate('/about')
    })
    await listenHost<boolean>('notification-setting', (on) => {
      withHook('setNotificationsEnabled', (save) => {
        save?.(on)
        bus.emit('notification-setting', on)
      }).catch((e: unknown) => console.error('通知设置保存失败', e))
    })
    await listenHost<{ maximized: boolean }>('window-resized', ({ maximized }) => {
      store.commit('app/SET_WINMAXIMIZE', maximized)
    })
    document.addEventListener('contextmenu', (e) => e.preventDefault())
    installDragRegions()
  },
}

export function createWin(options: WindowOptions): Promise<void> {
  const request: WinCreateRequest = { ...options, requestedBy: currentLabel() }
  return emit('win-create', request)
}

export function loginWin(reload = true): void {
  if (isDesktopHost()) {
    void createWin(SIGN_IN_WINDOW)
    return
  }
  void navigate('/login')
  if (reload) setTimeout(() => window.location.reload(), 50)
}

export interface SessionHandOff {
  user: unknown
  isLogin: boolean
  token: string | null
}

export function handOffUrl({ user, isLogin, token }: SessionHandOff): string {
  return `/?user=${encodeURIComponent(JSON.stringify(user))}&isLogin=${isLogin}&token=${encodeURIComponent(token ?? '')}`
}

// Hands the current session to a new main window through its address.
export function mainWin(): void {
  if (isDesktopHost()) {
    const { user, isLogin, token } = store.state.user
    void createWin({
      label: 'main',
      title: siteinfo.webName,
      url: handOffUrl({ user, isLogin, token }),
      width: 1100,
      height: 760,
      minWidth: 880,
      minHeight: 620,
    })
    return
  }
  void navigate('/')
}

export function showWin(): void {
  const label = currentLabel()
  if (label === 'main') void hostWindow.show(label)
}

export function exit(code = 0): void {
  if (isDesktopHost()) void exitProcess(code)
  else window.location.reload()
}
