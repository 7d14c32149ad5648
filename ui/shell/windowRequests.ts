// Opening a window from this page: the defaults, the replacement of the other main window, and the
// check that still shows a window whose creation notice got lost. It needs only the host bridge, so
// the boot entry can open the sign-in window before the rest of the app has loaded.
import { hostWindow, type WindowOptions } from './bridge'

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

export const SIGN_IN_WINDOW: WindowOptions = {
  label: 'main_login',
  title: '登录 - Lumo IM+',
  url: '/login',
  width: 400,
  height: 620,
  resizable: false,
  alwaysOnTop: true,
}

export const FIRST_CHECK_MS = 600
export const RETRY_MS = 300
export const MAX_CHECKS = 6

export const isMainLabel = (label: string) => label.includes('main')

async function closeQuietly(label: string): Promise<void> {
  try {
    await hostWindow.close(label)
  } catch {
    // already gone
  }
}

/**
 * Opens the window; resolves once the creation is under way. `settled` runs once the window is shown
 * (and the main window it replaces retired), or once the creation failed or the checks gave up.
 */
export async function openWindow(options: WindowOptions, settled: () => void = () => {}): Promise<void> {
  const config: WindowOptions = { ...windowConfig, ...options }
  const { label } = config
  let done = false
  const settle = () => {
    if (done) return
    done = true
    settled()
  }
  let windows
  try {
    windows = await hostWindow.list()
  } catch (e) {
    settle()
    throw e
  }

  if (windows.some((w) => w.label === label)) {
    if (!isMainLabel(label)) {
      settle()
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

  hostWindow
    .create(config)
    .then(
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
    .finally(settle)
    .catch((e: unknown) => console.error('窗口显示失败', e))

  let attempts = 0
  const check = async () => {
    attempts += 1
    try {
      const state = await hostWindow.state(label)
      if (!state.visible) await hostWindow.show(label)
      await retire()
      settle()
    } catch {
      if (attempts < MAX_CHECKS) setTimeout(check, RETRY_MS)
      else settle()
    }
  }
  setTimeout(check, FIRST_CHECK_MS)
}
