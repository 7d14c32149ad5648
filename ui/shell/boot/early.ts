// Asks for the sign-in window at the first script of a window, where the router's answer is already
// known: in the host a window without a handed-over session starts signed out. The start page tells
// the host that answer first: the host may have opened the sign-in window already.
import type { RouteRecordRaw } from 'vue-router'
import { currentLabel, hostStart, isDesktopHost } from '../bridge'
import { decide } from '../router/guard'
import { routesLS } from '../router/routes'
import { openWindow, SIGN_IN_WINDOW } from '../windowRequests'

let requested = false

/** Whether this page already asked for the sign-in window at its start. */
export function signInWindowRequested(): boolean {
  return requested
}

// The router matches paths case-insensitively and ignores a trailing slash; unknown paths follow
// the catch-all record's redirect.
const sameRoute = (record: RouteRecordRaw, path: string) => record.path.toLowerCase() === path

function recordAt(path: string, hops = 0): RouteRecordRaw | undefined {
  const wanted = (decodeURI(path).replace(/\/+$/, '') || '/').toLowerCase()
  const record = routesLS.find((r) => sameRoute(r, wanted)) ?? routesLS.find((r) => r.path.startsWith('/:'))
  if (record && typeof record.redirect === 'string' && hops < routesLS.length) return recordAt(record.redirect, hops + 1)
  return record
}

/** Whether a page at this address of the host would be sent to the sign-in window by the router. */
export function startsAtSignIn(location: Pick<Location, 'pathname' | 'search'>): boolean {
  if (new URLSearchParams(location.search).get('user')) return false
  const record = recordAt(location.pathname)
  return Boolean(record && decide({ path: record.path, meta: record.meta ?? {} }, { host: true, signedIn: false }).loginWindow)
}

type PageLocation = Pick<Location, 'pathname' | 'search'>

/** Whether this page is the start page: the host's own main window, without a handed-over session. */
export function isStartPage(location: PageLocation): boolean {
  return currentLabel() === 'main' && !new URLSearchParams(location.search).get('user')
}

// An older host does not know the report: it opened nothing itself.
async function hostSignInWindowStands(endsAtSignIn: boolean): Promise<boolean> {
  try {
    return (await hostStart.reportOutcome(endsAtSignIn)) === true
  } catch {
    return false
  }
}

/**
 * In the host, opens the sign-in window at once when this page will need it, unless the host opened
 * it for this start already. Resolves once the request has settled (the window is shown, or its
 * creation failed), at once when nothing was asked: with whether this page carries on, which it
 * does not when the host's sign-in window stands and this window is being closed.
 */
export async function requestSignInWindowEarly(location: PageLocation = window.location): Promise<boolean> {
  if (!isDesktopHost()) return true
  const endsAtSignIn = startsAtSignIn(location)
  if (isStartPage(location) && (await hostSignInWindowStands(endsAtSignIn))) {
    requested = true
    return false
  }
  if (!endsAtSignIn) return true
  requested = true
  await new Promise<void>((settled) => {
    openWindow(SIGN_IN_WINDOW, settled).catch((e: unknown) => {
      console.error('登录窗口创建失败', e)
      settled()
    })
  })
  return true
}
