// A signed-in user with a fresh database and a stand-in service whose answers a test sets per route.
import { afterEach, vi } from 'vitest'
import { freshDatabase } from '@/db/database.testing'
import { store } from '@/shell/store'

export interface Envelope {
  code: number
  message?: string
  data?: unknown
}

export interface ServiceCall {
  method: string
  path: string
  query: Record<string, string>
  body: unknown
}

/** Answers by "METHOD /path"; unlisted routes answer code 200 without data. */
export type Answers = Record<string, Envelope>

export async function signedInWith(answers: Answers = {}, user: Record<string, unknown> = {}) {
  const me = await freshDatabase()
  store.commit('user/SET_USER', { id: me, name: '张三', telephone: '+8613800000001', ...user })
  store.commit('user/SET_ISLOGIN', true)
  store.commit('user/SET_ROUTEPATH', {})
  const calls: ServiceCall[] = []
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const target = new URL(url)
      const method = String(init.method ?? 'GET').toUpperCase()
      calls.push({
        method,
        path: target.pathname,
        query: Object.fromEntries(target.searchParams),
        body: typeof init.body === 'string' ? JSON.parse(init.body) : null,
      })
      const answer = answers[`${method} ${decodeURIComponent(target.pathname)}`] ?? { code: 200, data: null }
      return new Response(JSON.stringify(answer), { status: 200 })
    }),
  )
  return { me, calls }
}

afterEach(() => {
  vi.unstubAllGlobals()
  store.commit('user/SET_ISLOGIN', false)
})
