import 'fake-indexeddb/auto'
import { flushPromises } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ACCOUNT_DISABLED_TEXT, formatDateTime, onAccountDisabled, onSignedInElsewhere } from './accountNotices'
import { installFakeBridge, removeFakeBridge, type FakeBridge } from './bridge.testing'
import { registerHooks } from './hooks'
import { routerCallback, signOutFromMenu } from './session'
import { store } from './store'

// Ends of a session inside the desktop host; the fetch layer and the host
// bridge are faked, the store, dialogs and window helpers are real.

let bridge: FakeBridge
const stopPush = vi.fn()

const loginWindowsAsked = () =>
  bridge.emitted.filter((e) => e.event === 'win-create' && (e.payload as { label: string }).label === 'main_login').length

const modal = () => document.querySelector('.el-message-box')
const confirmModal = async () => {
  ;[...modal()!.querySelectorAll('button')].find((b) => b.textContent?.trim() === '确定')!.click()
  await vi.waitFor(() => expect(modal()).toBeNull())
  await flushPromises()
}

function signIn() {
  store.commit('user/SET_ISLOGIN', true)
  store.commit('user/SET_USER', { id: 5, name: '钱七', telephone: '+8613800000005' })
  store.commit('user/SET_TOKEN', 'tok')
}

beforeEach(() => {
  document.body.innerHTML = ''
  localStorage.clear()
  stopPush.mockClear()
  registerHooks({ stopPush })
  bridge = installFakeBridge({ label: 'main', windows: [{ label: 'main' }] })
  signIn()
})

afterEach(() => {
  removeFakeBridge()
  vi.unstubAllGlobals()
})

describe('formatDateTime', () => {
  it('writes local time as yyyy-mm-dd hh:MM:ss', () => {
    expect(formatDateTime(new Date(2024, 0, 5, 7, 8, 9).getTime())).toBe('2024-01-05 07:08:09')
    expect(formatDateTime(new Date(2024, 11, 31, 23, 59, 0).getTime())).toBe('2024-12-31 23:59:00')
  })
})

describe('signed in elsewhere (999)', () => {
  it('keeps the session until the user confirms, then signs out', async () => {
    const at = new Date(2025, 2, 4, 10, 20, 30).getTime()
    const done = onSignedInElsewhere({ timestamp: at, content: 'Windows 电脑' })
    await vi.waitFor(() => expect(modal()).not.toBeNull())
    expect(modal()!.textContent).toContain('登录提示')
    expect(modal()!.textContent).toContain(
      '您的账号2025-03-04 10:20:30在另外一台设备Windows 电脑上登陆了，如果不是你本人操作，您的密码已经泄露，请及时修改密码',
    )
    expect(modal()!.querySelector('.el-message-box__headerbtn')).toBeNull()
    expect(store.getters.isLogin).toBe(true)

    await confirmModal()
    await done
    expect(stopPush).toHaveBeenCalledTimes(1)
    expect(store.getters).toMatchObject({ isLogin: false, token: null, user: null })
    expect(loginWindowsAsked()).toBe(1)
  })
})

describe('account disabled (998)', () => {
  it('clears the session before the modal appears and again on 确定', async () => {
    const done = onAccountDisabled()
    await vi.waitFor(() => expect(modal()).not.toBeNull())
    expect(modal()!.textContent).toContain(ACCOUNT_DISABLED_TEXT)
    expect(store.getters.isLogin).toBe(false)
    expect(stopPush).toHaveBeenCalledTimes(1)

    await confirmModal()
    await done
    expect(stopPush).toHaveBeenCalledTimes(2)
    expect(loginWindowsAsked()).toBe(2)
  })
})

describe('sign-out from the side menu', () => {
  it('leaves the session as it is when the service refuses', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('{"code":500}', { status: 500 })),
    )
    await expect(signOutFromMenu()).rejects.toMatchObject({ status: 500 })
    expect(stopPush).toHaveBeenCalledTimes(1)
    expect(store.getters).toMatchObject({ isLogin: true, token: 'tok' })
    expect(loginWindowsAsked()).toBe(0)
  })

  it('clears the session and asks for the sign-in window once the service agreed', async () => {
    const fetch = vi.fn(async (_url: string) => new Response('{"code":200}', { status: 200 }))
    vi.stubGlobal('fetch', fetch)
    await signOutFromMenu()
    expect(new URL(fetch.mock.calls[0][0]).pathname).toBe('/user/logout')
    expect(store.getters).toMatchObject({ isLogin: false, token: null })
    expect(localStorage.getItem('token')).toBeNull()
    expect(loginWindowsAsked()).toBe(1)
  })
})

describe('route changes', () => {
  it('the conversation shown is known at once, before the alias read, so no message is counted for the one left', () => {
    store.commit('user/SET_ROUTEPATH', { id: '7', action: '0' })
    void routerCallback({ query: { id: '8', action: '3' } })
    expect(store.state.user.routePath).toEqual({ id: '8', action: '3' })
  })
})
