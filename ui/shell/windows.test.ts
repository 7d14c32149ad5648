import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeBridge, removeFakeBridge, type FakeBridge } from './bridge.testing'
import { isDesktopHost, Windows, windowConfig, createWin, FIRST_CHECK_MS, RETRY_MS, MAX_CHECKS } from './windows'

const names = (bridge: FakeBridge) => bridge.commands.map(({ cmd, args }) => `${cmd}${args.label ? ` ${String(args.label)}` : ''}`)

// Lets the fake bridge's promise chains run without moving the clock.
const flush = () => vi.advanceTimersByTimeAsync(0)

beforeEach(() => {
  vi.useFakeTimers()
})

afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
  removeFakeBridge()
})

describe('isDesktopHost', () => {
  it.each([
    ['no bridge', () => {}, false],
    ['bridge object', () => installFakeBridge(), true],
    ['older bridge object', () => (window.__LUMO__ = { invoke: async () => null }), true],
    ['marker true', () => (window.isLumoHost = true), true],
  ])('%s → %s', (_, setUp, expected) => {
    setUp()
    expect(isDesktopHost()).toBe(expected)
  })
})

describe('Windows.createWin', () => {
  it('focuses an existing window of a non-main label instead of creating another', async () => {
    const bridge = installFakeBridge({ windows: [{ label: 'main' }, { label: 'zuno_screenshot', minimized: true }] })
    await Windows.createWin({ label: 'zuno_screenshot', url: '/screenshot' })
    await vi.advanceTimersByTimeAsync(5000)
    expect(names(bridge)).toEqual(['window|list', 'window|unminimize zuno_screenshot', 'window|set_focus zuno_screenshot'])
  })

  it('creates the main window over the defaults, shows it, then retires the sign-in window', async () => {
    const bridge = installFakeBridge({ label: 'main_login', windows: [{ label: 'main_login' }] })
    await Windows.createWin({ label: 'main', title: 'LumoIM+', url: '/?user=x', width: 1100, height: 760 })
    await flush()

    const created = bridge.commands.find((c) => c.cmd === 'window|create')!.args.options
    expect(created).toEqual({ ...windowConfig, label: 'main', title: 'LumoIM+', url: '/?user=x', width: 1100, height: 760 })
    expect(names(bridge)).toEqual(['window|list', 'window|create', 'window|show main', 'window|hide main_login', 'window|close main_login'])
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_MS)
    expect(bridge.windows.map((w) => w.label)).toEqual(['main'])
  })

  it('replaces an existing window of the same main label', async () => {
    const bridge = installFakeBridge({ label: 'main', windows: [{ label: 'main' }] })
    await Windows.createWin({ label: 'main', url: '/' })
    await flush()
    expect(names(bridge).slice(0, 4)).toEqual(['window|list', 'window|close main', 'window|create', 'window|show main'])
  })

  it.each([
    [true, true, true],
    [true, false, false],
    [false, true, false],
  ])('maximized %s, resizable %s → maximize %s', async (maximized, resizable, expected) => {
    const bridge = installFakeBridge({ label: 'main', windows: [{ label: 'main' }] })
    await Windows.createWin({ label: 'other', maximized, resizable })
    await flush()
    expect(names(bridge).includes('window|maximize other')).toBe(expected)
  })

  it('still shows the new window and retires the old one when the creation notice never comes', async () => {
    const bridge = installFakeBridge({ label: 'main_login', windows: [{ label: 'main_login' }], create: 'silent' })
    await Windows.createWin({ label: 'main', url: '/' })
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_MS - 1)
    expect(names(bridge)).not.toContain('window|show main')
    await vi.advanceTimersByTimeAsync(1)
    expect(names(bridge).slice(-4)).toEqual(['window|state main', 'window|show main', 'window|hide main_login', 'window|close main_login'])
    expect(bridge.windows.map((w) => [w.label, w.visible])).toEqual([['main', true]])
  })

  it('keeps checking every 300 ms after failures, then gives up after six attempts', async () => {
    const bridge = installFakeBridge({ label: 'main_login', windows: [{ label: 'main_login' }], create: 'silent', stateFailures: 100 })
    await Windows.createWin({ label: 'main', url: '/' })
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_MS + RETRY_MS * 20)
    expect(names(bridge).filter((n) => n === 'window|state main')).toHaveLength(MAX_CHECKS)
    expect(bridge.windows.map((w) => w.label)).toContain('main_login')
  })

  it('recovers when a later check succeeds', async () => {
    const bridge = installFakeBridge({ label: 'main_login', windows: [{ label: 'main_login' }], create: 'silent', stateFailures: 2 })
    await Windows.createWin({ label: 'main', url: '/' })
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_MS + RETRY_MS * 2)
    expect(bridge.windows.map((w) => w.label)).toEqual(['main'])
  })

  it('logs a failed creation and leaves the old window open', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const bridge = installFakeBridge({ label: 'main_login', windows: [{ label: 'main_login' }], create: 'fail' })
    await Windows.createWin({ label: 'main', url: '/' })
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_MS + RETRY_MS * MAX_CHECKS)
    expect(error).toHaveBeenCalledWith('窗口创建失败', expect.anything())
    expect(bridge.windows.map((w) => w.label)).toEqual(['main_login'])
    expect(names(bridge)).not.toContain('window|close main_login')
  })
})

describe('win-create between pages', () => {
  it('acts only in the page that asked', async () => {
    const bridge = installFakeBridge({ label: 'main', windows: [{ label: 'main' }] })
    await Windows.listen()
    bridge.fire('win-create', { label: 'zuno_screenshot', url: '/screenshot', requestedBy: 'main_login' })
    await flush()
    expect(names(bridge)).not.toContain('window|create')

    await createWin({ label: 'zuno_screenshot', url: '/screenshot' })
    await flush()
    const created = bridge.commands.find((c) => c.cmd === 'window|create')!.args.options as Record<string, unknown>
    expect(created).toMatchObject({ label: 'zuno_screenshot', url: '/screenshot' })
    expect(created).not.toHaveProperty('requestedBy')
  })
})
