import 'fake-indexeddb/auto'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { installFakeBridge, removeFakeBridge } from '../bridge.testing'
import { decide, readHandOff, type GuardDecision } from './guard'

const route = (path: string, requireAuth = false) => ({ path, meta: { requireAuth } })

describe('decide', () => {
  it.each<[string, boolean, boolean, ReturnType<typeof route>, GuardDecision]>([
    ['browser, signed in, /login', false, true, route('/login'), { redirect: '/' }],
    ['host, signed in, /login', true, true, route('/login'), { showWindow: true }],
    ['browser, signed in, /contact', false, true, route('/contact', true), { routerCallback: true, showWindow: false }],
    ['host, signed in, /', true, true, route('/', true), { routerCallback: true, showWindow: true }],
    ['browser, signed out, /', false, false, route('/', true), { redirect: { path: '/login', query: { redirect: '/' } } }],
    ['browser, signed out, /fzone', false, false, route('/fzone', true), { redirect: { path: '/login', query: { redirect: '/fzone' } } }],
    ['host, signed out, /', true, false, route('/', true), { loginWindow: true }],
    ['browser, signed out, /link', false, false, route('/link'), { showWindow: false }],
    ['host, signed out, /login', true, false, route('/login'), { showWindow: true }],
    ['host, signed out, /screenshot', true, false, route('/screenshot'), { showWindow: true }],
  ])('%s', (_, host, signedIn, to, expected) => {
    expect(decide(to, { host, signedIn })).toEqual(expected)
  })
})

describe('readHandOff', () => {
  const user = { id: 3, name: '王五', telephone: '+8613800000003' }

  it.each([
    [
      { user: JSON.stringify(user), isLogin: 'true', token: 'tk', id: '9' },
      { user, isLogin: true, token: 'tk', rest: { id: '9' } },
    ],
    [{ user: JSON.stringify(user) }, { user, isLogin: false, token: null, rest: {} }],
    [
      { user: JSON.stringify(user), isLogin: 'nonsense', token: 'tk' },
      { user, isLogin: false, token: 'tk', rest: {} },
    ],
    [{ id: '9' }, null],
  ])('%j', (query, expected) => {
    expect(readHandOff(query)).toEqual(expected)
  })

  it('refuses a user that is not JSON', () => {
    expect(() => readHandOff({ user: '{oops' })).toThrow()
  })
})

describe('router in the desktop host', () => {
  afterEach(() => {
    removeFakeBridge()
    vi.restoreAllMocks()
  })

  it('adopts the handed-over session before the first view, runs the startup once and cleans the address', async () => {
    const bridge = installFakeBridge({ label: 'main', windows: [{ label: 'main', visible: false }] })
    const log = vi.spyOn(console, 'log').mockImplementation(() => {})
    vi.resetModules()
    const { createAppRouter } = await import('.')
    const { store } = await import('../store')
    const { isDatabaseOpen } = await import('@/db')

    const user = { id: 11, name: '李四', telephone: '+8613800000002' }
    const router = createAppRouter()
    await router.push(`/?user=${encodeURIComponent(JSON.stringify(user))}&isLogin=true&token=tok-9`)

    expect(router.currentRoute.value.fullPath).toBe('/')
    expect(store.getters).toMatchObject({ isLogin: true, token: 'tok-9', user })
    expect(bridge.commands.map((c) => c.cmd)).toContain('window|show')

    await router.push('/contact')
    await router.push('/')
    await vi.waitFor(() => expect(isDatabaseOpen()).toBe(true))
    expect(log.mock.calls.filter(([line]) => line === '初始化数据')).toHaveLength(1)
    expect(store.getters.routePath).toEqual({})
  })

  it('asks for the sign-in window when no session arrives', async () => {
    const bridge = installFakeBridge({ label: 'main', windows: [{ label: 'main', visible: false }] })
    vi.resetModules()
    const { createAppRouter } = await import('.')
    const router = createAppRouter()
    await router.push('/index.html')
    expect(router.currentRoute.value.path).toBe('/')
    const ask = bridge.emitted.find((e) => e.event === 'win-create')
    expect(ask?.payload).toMatchObject({ label: 'main_login', url: '/login', width: 400, height: 620, resizable: false, alwaysOnTop: true })
  })
})
