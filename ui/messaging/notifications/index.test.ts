import { afterEach, describe, expect, it, vi } from 'vitest'
import { installFakeBridge, removeFakeBridge } from '@/shell/bridge.testing'
import { bus } from '@/shell/bus'
import { Windows } from '@/shell/windows'
import { popups, clearPopups } from './popupStack'
import { installNotifications } from './index'

let uninstall = () => {}

afterEach(() => {
  uninstall()
  clearPopups()
  removeFakeBridge()
  localStorage.clear()
  vi.restoreAllMocks()
})

describe('notifications installed in a host window', () => {
  it('every focus gain stops the tray flash; a focus loss leaves it', async () => {
    const bridge = installFakeBridge({ label: 'main', windows: [{ label: 'main' }] })
    uninstall = installNotifications()
    await vi.waitFor(() => expect(bridge.commands.some((c) => c.cmd === 'window|set_badge_count')).toBe(true))
    bridge.commands.length = 0
    for (const focused of [true, false, true]) bridge.fire('window-focus', { focused })
    await vi.waitFor(() =>
      expect(bridge.commands.filter((c) => c.cmd === 'set_tray_flash')).toEqual([
        { cmd: 'set_tray_flash', args: { flashing: false } },
        { cmd: 'set_tray_flash', args: { flashing: false } },
      ]),
    )
  })

  it("the tray's notification switch is stored and passed on to the settings page", async () => {
    const bridge = installFakeBridge({ label: 'main', windows: [{ label: 'main' }] })
    uninstall = installNotifications()
    await Windows.listen()
    const heard: boolean[] = []
    const onSetting = (on: boolean) => heard.push(on)
    bus.on('notification-setting', onSetting)
    bridge.fire('notification-setting', false)
    bus.off('notification-setting', onSetting)
    expect(localStorage.getItem('desktop_notifications_enabled')).toBe('false')
    expect(heard).toEqual([false])
  })

  it('a pop-up event becomes a card', () => {
    uninstall = installNotifications()
    bus.emit('new-message-popup', { title: '李四', body: '在吗', avatar: '', route: null, conversationId: '7' })
    expect(popups.map((p) => [p.title, p.body])).toEqual([['李四', '在吗']])
  })
})
