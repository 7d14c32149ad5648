// A signed-in user with a fresh database, the conversation shown by the chat page, and the service calls made.
import { afterEach, vi } from 'vitest'
import { freshDatabase } from '@/db/database.testing'
import { store } from '@/shell/store'

export interface ServiceCall {
  path: string
  method: string
  query: Record<string, string>
  body: unknown
}

export async function signedIn(name = '张三'): Promise<{ me: number; calls: ServiceCall[] }> {
  const me = await freshDatabase()
  store.commit('user/SET_USER', { id: me, name, telephone: '' })
  store.commit('user/SET_ISLOGIN', true)
  store.commit('user/SET_ROUTEPATH', {})
  const calls: ServiceCall[] = []
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const target = new URL(url)
      calls.push({
        path: target.pathname,
        method: String(init.method ?? 'GET').toUpperCase(),
        query: Object.fromEntries(target.searchParams),
        body: typeof init.body === 'string' ? JSON.parse(init.body) : null,
      })
      return new Response(JSON.stringify({ code: 200, data: null }), { status: 200 })
    }),
  )
  return { me, calls }
}

export function viewing(query: Record<string, unknown>): void {
  store.commit('user/SET_ROUTEPATH', query)
}

afterEach(() => {
  vi.unstubAllGlobals()
  store.commit('user/SET_ISLOGIN', false)
})

/** A stored message record with the columns the queries read. */
export function record(fields: Record<string, unknown>): Record<string, unknown> {
  return { name: 'n', format: 0, content: 'c', unread: 1, extra: -1, timestamp: 1, ...fields }
}
