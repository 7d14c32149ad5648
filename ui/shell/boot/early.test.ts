import 'fake-indexeddb/auto'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { installFakeBridge, removeFakeBridge } from '../bridge.testing'
import { decide } from '../router/guard'
import { routesLS } from '../router/routes'

// What the router itself answers for a signed-out window of the host at this path.
async function routerSendsToSignIn(path: string): Promise<boolean> {
  const router = createRouter({ history: createMemoryHistory(), routes: routesLS })
  let loginWindow = false
  router.beforeEach((to) => {
    loginWindow = Boolean(decide(to, { host: true, signedIn: false }).loginWindow)
    return false
  })
  await router.push(path)
  return loginWindow
}

const paths = [
  ...routesLS.map((r) => r.path).filter((p) => !p.includes(':')),
  '/index.html',
  '/Login',
  '/contact/',
  '/CHAT/group-chat',
  '/no/such/page',
  '/%E7%99%BB%E5%BD%95',
]

const handOff = `?user=${encodeURIComponent(JSON.stringify({ id: 3 }))}&isLogin=true&token=t`

afterEach(() => {
  removeFakeBridge()
  vi.restoreAllMocks()
})

describe('requestSignInWindowEarly', () => {
  it.each([
    ...paths.map((path) => [path, true, ''] as const),
    ...['/index.html', '/contact', '/login'].flatMap((path) => [[path, false, ''] as const, [path, true, handOff] as const]),
  ])('%s (host %s, query "%s") asks exactly when the router would', async (path, host, search) => {
    const bridge = host ? installFakeBridge({ label: 'main', windows: [{ label: 'main', visible: false }] }) : null
    vi.resetModules()
    const { requestSignInWindowEarly, signInWindowRequested } = await import('./early')
    const expected = host && !search && (await routerSendsToSignIn(path))

    await requestSignInWindowEarly({ pathname: path, search })

    expect(signInWindowRequested()).toBe(expected)
    if (!bridge) return
    const created = bridge.commands.filter((c) => c.cmd === 'window|create').map((c) => c.args.options)
    expect(created).toEqual(expected ? [expect.objectContaining({ label: 'main_login', url: '/login', width: 400, height: 620 })] : [])
    if (expected) expect(bridge.windows.map((w) => [w.label, w.visible])).toEqual([['main_login', true]])
  })

  it('settles when the host refuses the window, and leaves the hidden window open', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const bridge = installFakeBridge({ label: 'main', windows: [{ label: 'main', visible: false }], create: 'fail' })
    vi.resetModules()
    const { requestSignInWindowEarly } = await import('./early')
    await requestSignInWindowEarly({ pathname: '/index.html', search: '' })
    expect(bridge.windows.map((w) => w.label)).toEqual(['main'])
  })
})

describe('the router after an early request', () => {
  it('leaves the sign-in window this page opened alone', async () => {
    const bridge = installFakeBridge({ label: 'main', windows: [{ label: 'main', visible: false }] })
    vi.resetModules()
    const { requestSignInWindowEarly } = await import('./early')
    const { createAppRouter } = await import('../router')
    await requestSignInWindowEarly({ pathname: '/index.html', search: '' })

    const router = createAppRouter()
    await router.push('/index.html')
    await router.push('/fzone')

    expect(router.currentRoute.value.path).toBe('/fzone')
    expect(bridge.emitted.filter((e) => e.event === 'win-create')).toEqual([])
    expect(bridge.commands.filter((c) => c.cmd === 'window|create')).toHaveLength(1)
    expect(bridge.windows.map((w) => w.label)).toEqual(['main_login'])
  })
})
