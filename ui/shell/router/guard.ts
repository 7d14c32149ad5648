import type { LocationQuery, RouteLocationNormalized, RouteLocationRaw } from 'vue-router'
import type { UserRecord } from '@/net/types'

export interface GuardDecision {
  redirect?: RouteLocationRaw
  routerCallback?: boolean
  showWindow?: boolean
  loginWindow?: boolean
}

export interface GuardContext {
  host: boolean
  signedIn: boolean
}

type Target = Pick<RouteLocationNormalized, 'path' | 'meta'>

export function decide(to: Target, { host, signedIn }: GuardContext): GuardDecision {
  if (signedIn && to.path === '/login') return host ? { showWindow: true } : { redirect: '/' }
  if (signedIn) return { routerCallback: true, showWindow: host }
  if (to.meta.requireAuth) return host ? { loginWindow: true } : { redirect: { path: '/login', query: { redirect: to.path } } }
  return { showWindow: host }
}

export interface HandOff {
  user: UserRecord
  isLogin: boolean
  token: string | null
  rest: LocationQuery
}

const single = (value: LocationQuery[string]) => (Array.isArray(value) ? value[0] : value)

// The session a new main window receives in its address, if any.
export function readHandOff(query: LocationQuery): HandOff | null {
  const userText = single(query.user)
  if (!userText) return null
  const { user: _user, isLogin, token, ...rest } = query
  return { user: JSON.parse(userText) as UserRecord, isLogin: isTrue(single(isLogin)), token: single(token) ?? null, rest }
}

function isTrue(text: string | null | undefined): boolean {
  try {
    return JSON.parse(text ?? 'false') === true
  } catch {
    return false
  }
}
