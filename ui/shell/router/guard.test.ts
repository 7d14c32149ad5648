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
    vi.doUnmock('../boot/installFeatures')
    removeFakeBridge()
    vi.restoreAllMocks()
  })

  it('adopts the handed-over session before the first view, runs the startup once and cleans the address', async () => {
    const bridge = installFakeBridge({ label: 'main', windows: [{ label: 'main', visible: false }] })
    const log = vi.spyOn(console, 'log').mockImplementation(() => {})
    vi.resetModules()
    // The features stand in as the hooks the startup needs, registered only when they are loaded.
    const connectPush = vi.fn()
    const getOfflines = vi.fn()
    vi.doMock('../boot/installFeatures', async () => {
      const { registerHooks } = await import('../hooks')
      return { installFeatures: () => registerHooks({ connectPush, getOfflines }) }
    })
    const { createAppRouter } = await import('.')
    const { store } = await import('../store')
    const { isDatabaseOpen } = await import('@/db')

    const user = { id: 11, name: '李四', telephone: '+8613800000002' }
    const router = createAppRouter()
    await router.push(`/?user=${encodeURIComponent(JSON.stringify(user))}&isLogin=true&token=tok-9`)

    expect(router.currentRoute.value.fullPath).toBe('/')
    expect(store.getters).toMatchObject({ isLogin: true, token: 'tok-9', user })
    expect(bridge.commands.map((c) => c.cmd)).toContain('window|show')

    await router.push('/fzone')
    await router.push('/')
    await vi.waitFor(() => expect(isDatabaseOpen()).toBe(true))
    expect(log.mock.calls.filter(([line]) => line === '初始化数据')).toHaveLength(1)
    expect(store.getters.routePath).toEqual({})
    await vi.waitFor(() => expect(getOfflines).toHaveBeenCalledTimes(1))
    expect(connectPush).toHaveBeenCalledTimes(1)
  })

  it('starts no part of the session when the features fail to load', async () => {
    installFakeBridge({ label: 'main', windows: [{ label: 'main', visible: false }] })
    const log = vi.spyOn(console, 'log').mockImplementation(() => {})
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    vi.resetModules()
    vi.doMock('../boot/installFeatures', () => ({
      installFeatures: () => {
        throw new Error('模块缺失')
      },
    }))
    const { createAppRouter } = await import('.')
    const { isDatabaseOpen } = await import('@/db')

    const user = { id: 12, name: '王五', telephone: '+8613800000003' }
    await createAppRouter()
      .push(`/?user=${encodeURIComponent(JSON.stringify(user))}&isLogin=true&token=tok-3`)
      .catch(() => undefined)

    await vi.waitFor(() => expect(error).toHaveBeenCalledWith('初始化失败', expect.anything()))
    expect(log).not.toHaveBeenCalledWith('初始化数据')
    expect(isDatabaseOpen()).toBe(false)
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
