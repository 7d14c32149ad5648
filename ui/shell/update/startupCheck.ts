import { currentLabel, hostWindow, isDesktopHost } from '../bridge'
import { promptUpdateCheck } from './check'

// The quiet check shortly after start. The guard keeps the sign-in window and the main window
// that replaces it from both checking.

export const STARTUP_DELAY_MS = 2500
export const STARTUP_GUARD_MS = 30_000
export const CHECKED_AT_KEY = 'zuno_startup_update_checked_at'

export async function startupUpdateCheck(now: () => number = Date.now): Promise<void> {
  const label = currentLabel()
  if (!isDesktopHost() || !label.includes('main')) return
  const { visible } = await hostWindow.state(label)
  if (!visible) return
  const last = Number(localStorage.getItem(CHECKED_AT_KEY))
  const at = now()
  if (Number.isFinite(last) && at - last < STARTUP_GUARD_MS) return
  localStorage.setItem(CHECKED_AT_KEY, String(at))
  await promptUpdateCheck({ silent: true })
}

// Runs the check once, `STARTUP_DELAY_MS` after the shell is mounted; the returned function stops it.
export function scheduleStartupUpdateCheck(): () => void {
  const timer = setTimeout(() => {
    startupUpdateCheck().catch((e: unknown) => console.error('启动时检查更新失败', e))
  }, STARTUP_DELAY_MS)
  return () => clearTimeout(timer)
}
