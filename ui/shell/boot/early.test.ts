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

describe('the start page and the sign-in window the host opened at once', () => {
  type Outcome = 'stands' | 'opened-nothing' | 'unknown'
  it.each<[string, Outcome, string, string, string, boolean[], string[], boolean, string[]]>([
    // name, host's answer, label, path, query -> reported findings, windows created, carries on, windows at the end
    ['the host window stands', 'stands', 'main', '/index.html', '', [true], [], false, []],
    ['the host opened nothing', 'opened-nothing', 'main', '/index.html', '', [true], ['main_login'], true, ['main_login']],
    ['an older host', 'unknown', 'main', '/index.html', '', [true], ['main_login'], true, ['main_login']],
    ['a start page that does not end at sign-in', 'opened-nothing', 'main', '/login', '', [false], [], true, ['main']],
    ['a main window handed a session', 'stands', 'main', '/index.html', handOff, [], [], true, ['main']],
    ['the sign-in window itself', 'stands', 'main_login', '/login', '', [], [], true, ['main_login']],
  ])('%s', async (_name, startOutcome, label, pathname, search, reported, created, carriesOn, windows) => {
    const bridge = installFakeBridge({ label, windows: [{ label, visible: false }], startOutcome })
    vi.resetModules()
    const { requestSignInWindowEarly } = await import('./early')

    expect(await requestSignInWindowEarly({ pathname, search })).toBe(carriesOn)

    const args = (cmd: string) => bridge.commands.filter((c) => c.cmd === cmd).map((c) => c.args)
    expect(args('start|outcome')).toEqual(reported.map((endsAtSignIn) => ({ endsAtSignIn })))
    expect(args('window|create').map((a) => (a.options as { label: string }).label)).toEqual(created)
    expect(bridge.windows.map((w) => w.label)).toEqual(windows)
  })

  it('reports before it asks for a window', async () => {
    const bridge = installFakeBridge({ label: 'main', windows: [{ label: 'main', visible: false }], startOutcome: 'opened-nothing' })
    vi.resetModules()
    const { requestSignInWindowEarly } = await import('./early')
    await requestSignInWindowEarly({ pathname: '/', search: '' })
    expect(bridge.commands.map((c) => c.cmd).slice(0, 2)).toEqual(['start|outcome', 'window|list'])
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
