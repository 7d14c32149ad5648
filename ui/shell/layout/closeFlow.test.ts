import 'fake-indexeddb/auto'
import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import { bus } from '../bus'
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../bridge.testing'
import { registerHooks } from '../hooks'
import { store, storeKey } from '../store'
import CloseDialog from './CloseDialog.vue'
import WinBar from './WinBar.vue'

// The title bar's close button and the close dialog, over a fake host bridge.

const Shell = defineComponent(() => () => h('div', [h(WinBar), h(CloseDialog)]))

let bridge: FakeBridge
let layers: unknown[]

async function mountAt(path: string) {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: ['/', '/skin', '/about', '/contact'].map((p) => ({ path: p, component: { render: () => null } })),
  })
  await router.push(path)
  const wrapper = mount(Shell, { global: { plugins: [router, [store, storeKey]] }, attachTo: document.body })
  await flushPromises()
  return { wrapper, router }
}

const button = (title: string) => document.querySelector<HTMLButtonElement>(`button[title="${title}"]`)
const dialogButton = (text: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('.el-dialog button')].find((b) => b.textContent?.trim() === text)
const hostCommands = () => bridge.commands.map((c) => c.cmd)

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true })
  localStorage.clear()
  document.body.innerHTML = ''
  bridge = installFakeBridge({ label: 'main', windows: [{ label: 'main', resizable: true }] })
  layers = []
  bus.on('browser-layer', (e) => layers.push(e))
})

afterEach(() => {
  bus.all.clear()
  vi.useRealTimers()
  removeFakeBridge()
})

describe('close button in the host', () => {
  it('asks with the close dialog, remembers "tray" and hides the window 180 ms later', async () => {
    await mountAt('/contact')
    expect(button('最大化')).not.toBeNull()
    button('关闭')!.click()
    await flushPromises()

    const dialog = document.querySelector('.el-dialog')!
    expect(dialog.textContent).toContain('关闭Lumo IM+')
    expect(dialog.textContent).toContain('请选择最小化到系统托盘，或直接退出程序。')
    expect(dialog.textContent).toContain('记住我的选择，下次不再提示')
    expect(layers).toEqual([{ open: true }])

    const remember = document.getElementById('zuno-close-remember') as HTMLInputElement
    remember.click()
    dialogButton('最小化到托盘')!.click()
    await flushPromises()
    expect(localStorage.getItem('zuno_close_action')).toBe('tray')
    expect(layers).toEqual([{ open: true }, { open: false }])
    expect(hostCommands()).not.toContain('window|hide')
    await vi.advanceTimersByTimeAsync(180)
    expect(hostCommands()).toContain('window|hide')

    // Remembered: the next close hides at once, without a dialog.
    bridge.commands.length = 0
    layers.length = 0
    button('关闭')!.click()
    await flushPromises()
    expect(hostCommands()).toEqual(['window|hide'])
    expect(layers).toEqual([])
  })

  it('exits with code 0 after stopping the push channel and clearing the session', async () => {
    const stopPush = vi.fn()
    registerHooks({ stopPush })
    store.commit('user/SET_ISLOGIN', true)
    store.commit('user/SET_TOKEN', 'tok')
    await mountAt('/')
    button('关闭')!.click()
    await flushPromises()
    dialogButton('退出程序')!.click()
    // The exit steps load with the session module.
    await vi.waitFor(() => expect(bridge.commands.map((c) => c.cmd)).toContain('process|exit'))

    expect(stopPush).toHaveBeenCalledTimes(1)
    expect(store.getters).toMatchObject({ isLogin: false, token: null })
    expect(bridge.commands.find((c) => c.cmd === 'process|exit')?.args).toEqual({ code: 0 })
    expect(localStorage.getItem('zuno_close_action')).toBeNull()
  })

  it.each([['/skin'], ['/about']])('is a back button on %s', async (path) => {
    const { router } = await mountAt('/contact')
    await router.push(path)
    await flushPromises()
    expect(button('关闭')).toBeNull()
    button('返回')!.click()
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/contact'))
  })

  it('follows window resizes between 最大化 and 向下还原, and hides it for fixed-size windows', async () => {
    const { Windows } = await import('../windows')
    await Windows.listen()
    const { wrapper } = await mountAt('/')
    bridge.fire('window-resized', { maximized: true })
    await flushPromises()
    expect(button('向下还原')).not.toBeNull()
    button('向下还原')!.click()
    expect(hostCommands()).toContain('window|toggle_maximize')
    bridge.fire('window-resized', { maximized: false })
    await flushPromises()
    expect(button('最大化')).not.toBeNull()
    wrapper.unmount()

    document.body.innerHTML = ''
    bridge = installFakeBridge({ label: 'main_login', windows: [{ label: 'main_login', resizable: false }] })
    await mountAt('/')
    expect(button('最大化')).toBeNull()
    expect(button('向下还原')).toBeNull()
    expect(button('最小化')).not.toBeNull()
  })
})
