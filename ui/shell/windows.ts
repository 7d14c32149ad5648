import { currentLabel, emit, exitProcess, hostWindow, isDesktopHost, listen as listenHost, type WindowOptions } from './bridge'
import { bus } from './bus'
import { installDragRegions } from './dragRegion'
import { hook } from './hooks'
import { navigate } from './navigation'
import { siteinfo } from './siteinfo'
import { store } from './store'

export { isDesktopHost }

// Defaults of every window the UI creates; callers override field by field.
export const windowConfig: Omit<WindowOptions, 'label'> = {
  title: '',
  url: '',
  width: 900,
  height: 640,
  center: true,
  resizable: true,
  maximized: false,
  decorations: false,
  alwaysOnTop: false,
  fileDropEnabled: false,
  visible: false,
}

// "win-create" reaches every app page; only the page that asked acts on it.
export interface WinCreateRequest extends WindowOptions {
  requestedBy: string
}

export const FIRST_CHECK_MS = 600
export const RETRY_MS = 300
export const MAX_CHECKS = 6

const isMainLabel = (label: string) => label.includes('main')

async function closeQuietly(label: string): Promise<void> {
  try {
    await hostWindow.close(label)
  } catch {
    // already gone
  }
}

export const Windows = {
  async createWin(options: WindowOptions): Promise<void> {
    const config: WindowOptions = { ...windowConfig, ...options }
    const { label } = config
    const windows = await hostWindow.list()

    if (windows.some((w) => w.label === label)) {
      if (!isMainLabel(label)) {
        await hostWindow.unminimize(label)
        await hostWindow.setFocus(label)
        return
      }
      await closeQuietly(label)
    }

    let replaced = isMainLabel(label) ? windows.find((w) => isMainLabel(w.label) && w.label !== label)?.label : undefined

    const retire = async () => {
      const old = replaced
      if (!old) return
      await hostWindow.hide(old)
      await hostWindow.close(old)
      replaced = undefined
    }

    hostWindow.create(config).then(
      async () => {
        if (config.maximized && config.resizable) await hostWindow.maximize(label)
        await hostWindow.show(label)
        await retire()
      },
      (e: unknown) => {
        // The old window stays: it is only closed after a successful creation.
        replaced = undefined
        console.error('窗口创建失败', e)
      },
    )

    let attempts = 0
    const check = async () => {
      attempts += 1
      try {
        const state = await hostWindow.state(label)
        if (!state.visible) await hostWindow.show(label)
        await retire()
      } catch {
        if (attempts < MAX_CHECKS) setTimeout(check, RETRY_MS)
      }
    }
    setTimeout(check, FIRST_CHECK_MS)
  },

  async listen(): Promise<void> {
    const own = currentLabel()
    await listenHost<WinCreateRequest>('win-create', ({ requestedBy, ...options }) => {
      if (requestedBy === own) void Windows.createWin(options)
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
      void hook('promptUpdateCheck')?.()
    })
    await listenHost('tray-about', () => {
      void navigate('/about')
    })
    await listenHost<boolean>('notification-setting', (on) => {
      hook('setNotificationsEnabled')?.(on)
      bus.emit('notification-setting', on)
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
    void createWin({
      label: 'main_login',
      title: '登录 - Lumo IM+',
      url: '/login',
      width: 400,
      height: 620,
      resizable: false,
      alwaysOnTop: true,
    })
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
