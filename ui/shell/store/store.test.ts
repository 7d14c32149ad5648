import 'fake-indexeddb/auto'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { isDatabaseOpen, openDatabase, registerDatabaseHooks } from '@/db'
import type { Store } from 'vuex'
import { createAppStore, type RootState } from '.'

const zhang = { id: 7, name: '张三', telephone: '+8613800000001', motto: '' }

function fakeFetch(answer: (url: string) => Response) {
  const fn = vi.fn(async (url: string) => answer(url))
  vi.stubGlobal('fetch', fn)
  return fn
}

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status })

beforeEach(() => {
  localStorage.clear()
  delete window.isLumoHost
})

afterEach(() => {
  vi.unstubAllGlobals()
})

describe('persisting mutations', () => {
  it.each([
    ['user/SET_ISLOGIN', true, 'isLogin', 'true'],
    ['user/SET_ISLOGIN', false, 'isLogin', 'false'],
    ['user/SET_TOKEN', 'abc', 'token', 'abc'],
    ['user/SET_USER', zhang, 'user', JSON.stringify(zhang)],
    ['app/SET_SKIN', 'url(/x.jpg)', 'skin3.0', 'url(/x.jpg)'],
    ['app/SET_SIDECOLLAPSED', true, 'isSideCollapsed', 'true'],
    ['app/SET_WINMAXIMIZE', true, 'isWinMaximize', 'true'],
  ])('%s(%j) stores %s', (mutation, value, key, stored) => {
    // The table pairs names and payloads by row, which the typed commit cannot see.
    ;(createAppStore() as Store<RootState>).commit(mutation, value)
    expect(localStorage.getItem(key)).toBe(stored)
  })

  it('remembers Enter-to-send per user and reads it again when the user changes', () => {
    const store = createAppStore()
    store.commit('user/SET_USER', zhang)
    expect(store.getters.isEnter).toBe(true)
    store.commit('user/SET_ENTER', false)
    expect(localStorage.getItem('isEnter_7')).toBe('false')

    store.commit('user/SET_USER', { ...zhang, id: 8 })
    expect(store.getters.isEnter).toBe(true)
    store.commit('user/SET_USER', zhang)
    expect(store.getters.isEnter).toBe(false)
  })

  it('CLEAR_STORE forgets the session and the per-session caches', () => {
    const store = createAppStore()
    store.commit('user/SET_ISLOGIN', true)
    store.commit('user/SET_USER', zhang)
    store.commit('user/SET_TOKEN', 't')
    store.commit('user/SET_ALIAS', { 2: '老李' })
    store.commit('user/SET_REPLYLIST', [{ id: 1 }])
    store.commit('user/SET_SHOWID', 'm1')
    store.commit('app/SET_SKIN', 'url(/keep.jpg)')

    store.commit('user/CLEAR_STORE')

    expect(['isLogin', 'user', 'token'].map((k) => localStorage.getItem(k))).toEqual([null, null, null])
    expect(store.getters).toMatchObject({ isLogin: false, user: null, token: null, aliasMap: {}, replyList: [], showId: '' })
    expect(localStorage.getItem('skin3.0')).toBe('url(/keep.jpg)')
  })
})

describe('initial state', () => {
  function persistSession() {
    localStorage.setItem('isLogin', 'true')
    localStorage.setItem('user', JSON.stringify(zhang))
    localStorage.setItem('token', 'tok')
    localStorage.setItem('isEnter_7', 'false')
    localStorage.setItem('isSideCollapsed', 'true')
  }

  it('picks up the persisted session in a plain page', () => {
    persistSession()
    expect(createAppStore().getters).toMatchObject({ isLogin: true, user: zhang, token: 'tok', isEnter: false, isSideCollapsed: true })
  })

  it('starts signed out inside the desktop host, whatever is persisted', () => {
    persistSession()
    window.isLumoHost = true
    expect(createAppStore().getters).toMatchObject({ isLogin: false, user: null, token: null, isSideCollapsed: true })
  })

  it('falls back to defaults for unreadable values', () => {
    localStorage.setItem('isLogin', '{broken')
    localStorage.setItem('user', 'not json')
    expect(createAppStore().getters).toMatchObject({ isLogin: false, user: null, token: null, isEnter: true, callId: -1 })
  })
})

describe('session actions', () => {
  it('login keeps token and user on code 200 and sends the digest, not the password', async () => {
    const fetch = fakeFetch(() => json({ code: 200, token: 'new-token', data: zhang }))
    const store = createAppStore()
    await expect(store.dispatch('user/login', { telephone: ' 13800000001 ', password: 'lumo123' })).resolves.toEqual(zhang)
    expect(store.getters.token).toBe('new-token')
    expect(localStorage.getItem('user')).toBe(JSON.stringify(zhang))
    const url = new URL(fetch.mock.calls[0][0])
    expect(url.pathname).toBe('/user/login')
    expect(url.searchParams.get('telephone')).toBe('+8613800000001')
    expect(url.searchParams.get('password')).toMatch(/^[0-9a-f]{32}$/)
    expect(url.searchParams.get('password')).not.toBe('lumo123')
  })

  it('login rejects with the whole body on another code and keeps nothing', async () => {
    fakeFetch(() => json({ code: 403, message: '密码错误' }))
    const store = createAppStore()
    await expect(store.dispatch('user/login', { telephone: '1', password: 'x' })).rejects.toEqual({ code: 403, message: '密码错误' })
    expect(store.getters.token).toBeNull()
    expect(localStorage.getItem('token')).toBeNull()
  })

  it('getInfo rejects with the fixed text when the code is not 200', async () => {
    fakeFetch(() => json({ code: 500 }))
    await expect(createAppStore().dispatch('user/getInfo')).rejects.toThrow('验证失败，请重新登录。')
  })

  it('logout closes the local database and clears the session only when the service answered', async () => {
    registerDatabaseHooks()
    const store = createAppStore()
    store.commit('user/SET_ISLOGIN', true)
    store.commit('user/SET_USER', zhang)
    store.commit('user/SET_TOKEN', 'tok')
    await openDatabase(zhang.id)

    fakeFetch(() => json({ code: 500 }, 500))
    await expect(store.dispatch('user/logout')).rejects.toMatchObject({ status: 500 })
    expect(store.getters).toMatchObject({ isLogin: true, token: 'tok' })
    expect(isDatabaseOpen()).toBe(true)

    fakeFetch(() => json({ code: 200 }))
    await store.dispatch('user/logout')
    expect(store.getters).toMatchObject({ isLogin: false, token: null, user: null })
    expect(localStorage.getItem('token')).toBeNull()
    expect(isDatabaseOpen()).toBe(false)
  })

  it('outSetLogin adopts a token and loads the user record', async () => {
    const fetch = fakeFetch(() => json({ code: 200, data: zhang }))
    const store = createAppStore()
    await expect(store.dispatch('user/outSetLogin', { token: 'handed', uid: 7 })).resolves.toEqual(zhang)
    expect(store.getters).toMatchObject({ isLogin: true, token: 'handed', user: zhang })
    expect(new URL(fetch.mock.calls[0][0]).pathname).toBe('/user/7')
  })
})
