import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { PushMessage } from '@/net/push/frame'
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '@/shell/bridge.testing'
import { audio, installFakeAudio } from './audio.testing'

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])

function message(fields: Partial<PushMessage> = {}): PushMessage {
  return {
    id: 1,
    action: '0',
    content: '{"text":"你好"}',
    sender: '7',
    receiver: '1',
    extra: '',
    title: '',
    format: '0',
    timestamp: 1,
    ...fields,
  }
}

interface Setup {
  host: boolean
  focused?: boolean
  visible?: boolean
  minimized?: boolean
  route?: Record<string, unknown>
  desktop?: string
  permission?: 'granted' | 'denied'
}

async function run(setup: Setup, msg = message()) {
  vi.resetModules()
  localStorage.clear()
  if (setup.desktop !== undefined) localStorage.setItem('desktop_notifications_enabled', setup.desktop)
  installFakeAudio()
  let bridge: FakeBridge | null = null
  if (setup.host) {
    bridge = installFakeBridge({
      windows: [{ label: 'main', focused: setup.focused ?? false, visible: setup.visible ?? true, minimized: setup.minimized ?? false }],
    })
    const base = bridge.invoke
    bridge.invoke = async (cmd, args) => {
      const answer = await base(cmd, args)
      return cmd === 'notification|permission' ? (setup.permission ?? 'granted') : answer
    }
  }
  const { store } = await import('@/shell/store')
  store.commit('user/SET_ROUTEPATH', setup.route ?? {})
  const { bus } = await import('@/shell/bus')
  const popups: unknown[] = []
  bus.on('new-message-popup', (n) => popups.push(n))
  const { notifyNewMessage } = await import('./decide')
  const result = await notifyNewMessage(msg)
  const commands = bridge?.commands ?? []
  return {
    result,
    sound: audio.plays.length,
    popup: popups.length,
    flash: commands.filter((c) => c.cmd === 'set_tray_flash').map((c) => c.args.flashing),
    notify: commands.filter((c) => c.cmd === 'notification|notify').map((c) => c.args),
  }
}

beforeEach(() => {
  vi.stubGlobal('fetch', async () => ({ ok: true, blob: async () => new Blob([PNG], { type: 'image/png' }) }))
})
afterEach(() => {
  removeFakeBridge()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('new-message decision', () => {
  it.each<[string, Setup, { result: boolean; sound: number; popup: number; flash: boolean[]; notified: boolean }]>([
    ['in a browser', { host: false }, { result: true, sound: 1, popup: 1, flash: [], notified: false }],
    ['focused and visible', { host: true, focused: true }, { result: true, sound: 1, popup: 1, flash: [], notified: false }],
    ['visible without focus', { host: true }, { result: true, sound: 1, popup: 1, flash: [true], notified: true }],
    ['hidden', { host: true, focused: true, visible: false }, { result: true, sound: 1, popup: 0, flash: [true], notified: true }],
    ['minimised', { host: true, minimized: true }, { result: true, sound: 1, popup: 0, flash: [true], notified: true }],
    ['notifications off', { host: true, desktop: 'false' }, { result: false, sound: 1, popup: 1, flash: [true], notified: false }],
    ['notifications stored as 0', { host: true, desktop: '0' }, { result: true, sound: 1, popup: 1, flash: [true], notified: true }],
    [
      'permission denied',
      { host: true, visible: false, permission: 'denied' },
      { result: false, sound: 1, popup: 0, flash: [true], notified: false },
    ],
    [
      'the open conversation',
      { host: true, visible: false, route: { id: '7', action: '0' } },
      { result: false, sound: 0, popup: 0, flash: [], notified: false },
    ],
  ])('%s', async (_, setup, expected) => {
    const outcome = await run(setup)
    expect({ ...outcome, notified: outcome.notify.length > 0, notify: undefined }).toEqual({ ...expected, notify: undefined })
  })

  it('my own message from another device raises nothing', async () => {
    expect(await run({ host: true, visible: false }, message({ action: '109' }))).toEqual({
      result: false,
      sound: 0,
      popup: 0,
      flash: [],
      notify: [],
    })
  })

  it('a robot message in the open group rings and pops up', async () => {
    const outcome = await run({ host: true, focused: true, route: { id: '50', action: '3' } }, message({ action: '4', sender: '50' }))
    expect(outcome).toMatchObject({ result: true, sound: 1, popup: 1 })
  })

  it('the desktop notification names the sender and carries the picture as a data URL', async () => {
    const { notify } = await run({ host: true, visible: false })
    expect(notify).toEqual([{ title: '新消息', body: '你好', icon: `data:image/png;base64,${btoa(String.fromCharCode(...PNG))}` }])
  })

  it('a picture that cannot be fetched leaves the notification without one', async () => {
    vi.stubGlobal('fetch', async () => ({ ok: false, blob: async () => new Blob(['nope'], { type: 'text/plain' }) }))
    const { notify, result } = await run({ host: true, visible: false })
    expect(result).toBe(true)
    expect(notify).toEqual([{ title: '新消息', body: '你好' }])
  })
})
