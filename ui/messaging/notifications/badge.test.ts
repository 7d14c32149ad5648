import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { installFakeBridge, removeFakeBridge } from '@/shell/bridge.testing'
import { bus } from '@/shell/bus'
import { store } from '@/shell/store'
import { installBadge } from './badge'

let uninstall = () => {}

afterEach(() => {
  uninstall()
  removeFakeBridge()
  store.commit('user/CLEAR_STORE')
  vi.restoreAllMocks()
})

function signedIn(chatNumber: number, requests: number) {
  store.commit('user/SET_ISLOGIN', true)
  store.commit('user/SET_CHATNUMBER', chatNumber)
  store.commit(
    'user/SET_APPLY',
    Array.from({ length: requests }, (_, i) => ({ id: i + 1 })),
  )
}

describe('application badge', () => {
  it('follows the store and the totals event, whichever changed last, and is 0 once signed out', async () => {
    signedIn(3, 2)
    const bridge = installFakeBridge({ label: 'main' })
    uninstall = installBadge()
    const counts = () => bridge.commands.filter((c) => c.cmd === 'window|set_badge_count').map((c) => c.args.count)
    expect(counts()).toEqual([5])

    bus.emit('setAppBadge', 9)
    store.commit('user/SET_CHATNUMBER', 4)
    await nextTick()
    bus.emit('setAppBadge', -1)
    store.commit('user/CLEAR_STORE')
    await nextTick()
    expect(counts()).toEqual([5, 9, 6, 0, 0])
  })

  it("is only the main window's", () => {
    signedIn(3, 0)
    const bridge = installFakeBridge({ label: 'main_login' })
    uninstall = installBadge()
    bus.emit('setAppBadge', 2)
    expect(bridge.commands).toEqual([])
  })

  it('a failure is only logged', async () => {
    signedIn(1, 0)
    const bridge = installFakeBridge({ label: 'main' })
    bridge.invoke = async () => {
      throw '未知命令：window|set_badge_count'
    }
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    uninstall = installBadge()
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith('Dock 角标更新失败', expect.anything()))
  })
})
