import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { md5 } from '@/net/md5'
import { createAppStore, storeKey } from '../store'
import LoginPage from './LoginPage.vue'
import { REMEMBER_KEY, REMEMBERED_MASK, writeRemembered } from './remember'

// The UI kit's toasts and loading layer are watched, not rendered.
const ui = vi.hoisted(() => ({ toasts: [] as string[], layers: [] as { text: string; closed: boolean }[] }))

vi.mock('../feedback', () => ({
  toast: (_kind: string, message: string) => ui.toasts.push(message),
}))

vi.mock('../loadingLayer', () => ({
  openLoadingLayer: (text: string) => {
    const layer = { text, closed: false }
    ui.layers.push(layer)
    return { close: () => (layer.closed = true) }
  },
}))

const json = (body: unknown) => new Response(JSON.stringify(body), { status: 200 })

// The service: avatar lookups know user 7; every sign-in is refused (a wrong password, a revoked device token).
function fakeService() {
  const fetch = vi.fn(async (url: string, _init?: RequestInit) => {
    const path = new URL(url).pathname
    if (path.startsWith('/user/id/')) return json({ code: 200, data: 7 })
    if (path === '/user/login') return json({ code: 403, message: '账号或密码错误' })
    if (path === '/user/login/device') return json({ code: 403, message: '登录已失效，请输入密码' })
    return json({ code: 404, message: 'unexpected' })
  })
  vi.stubGlobal('fetch', fetch)
  return fetch
}

const loginCalls = (fetch: ReturnType<typeof fakeService>) =>
  fetch.mock.calls.map(([url]) => new URL(url)).filter((url) => url.pathname === '/user/login')

async function mountLogin() {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/login', component: LoginPage },
      { path: '/register', component: { render: () => null } },
    ],
  })
  await router.push('/login')
  const wrapper = mount(LoginPage, {
    attachTo: document.body,
    global: { plugins: [router, [createAppStore(), storeKey]] },
  })
  await flushPromises()
  return wrapper
}

async function fillAndSubmit(wrapper: Awaited<ReturnType<typeof mountLogin>>, telephone: string | null, password: string | null) {
  if (telephone !== null) await wrapper.find('input[name="telephone"]').setValue(telephone)
  if (password !== null) await wrapper.find('input[name="password"]').setValue(password)
  await wrapper.find('button.login-submit').trigger('click')
  await flushPromises()
}

const deviceSignIns = (fetch: ReturnType<typeof fakeService>) =>
  fetch.mock.calls.filter(([url]) => new URL(url).pathname === '/user/login/device').map(([, init]) => JSON.parse(String(init?.body)))

const remembered = () => JSON.parse(decodeURIComponent(atob(localStorage.getItem(REMEMBER_KEY)!)))

const toasts = () => ui.toasts

beforeEach(() => {
  localStorage.clear()
  ui.toasts.length = 0
  ui.layers.length = 0
})

afterEach(() => {
  vi.unstubAllGlobals()
})

describe('sign-in page', () => {
  it.each([
    ['', 'lumo123', '手机号不能为空'],
    ['', '', '手机号不能为空'],
    ['12800000001', '', '手机号格式不正确'],
    ['1380000000', 'lumo123', '手机号格式不正确'],
    ['16800000001', 'lumo123', '手机号格式不正确'],
    ['13800000001', '', '密码不能为空'],
  ])('telephone %j, password %j: "%s" and nothing is sent', async (telephone, password, text) => {
    const fetch = fakeService()
    const wrapper = await mountLogin()
    await fillAndSubmit(wrapper, telephone, password)
    expect(toasts()).toEqual([text])
    expect(loginCalls(fetch)).toEqual([])
    expect(ui.layers).toEqual([])
    wrapper.unmount()
  })

  it('sends the digest of a typed password and shows "密码错误" for code 403', async () => {
    const fetch = fakeService()
    const wrapper = await mountLogin()
    await fillAndSubmit(wrapper, ' 13800000001 ', 'secret')
    const [call] = loginCalls(fetch)
    expect(call.searchParams.get('telephone')).toBe('+8613800000001')
    expect(call.searchParams.get('password')).toBe(md5('secret'))
    expect(toasts()).toEqual(['密码错误'])
    expect(ui.layers).toEqual([{ text: '登陆中...', closed: true }])
    wrapper.unmount()
  })

  it('pre-fills a remembered entry with a mask and signs in with its device token, never a password', async () => {
    const deviceToken = 'ab'.repeat(32)
    localStorage.setItem('deviceId', 'feedfeedfeedfeedfeedfeedfeedfeed')
    writeRemembered({ telephone: '13800000001', deviceToken })
    const fetch = fakeService()
    const wrapper = await mountLogin()

    const telephone = wrapper.find<HTMLInputElement>('input[name="telephone"]').element
    const password = wrapper.find<HTMLInputElement>('input[name="password"]').element
    expect(telephone.value).toBe('13800000001')
    expect(password.value).toBe(REMEMBERED_MASK)
    expect(wrapper.find<HTMLInputElement>('.login-remember input').element.checked).toBe(true)
    // The avatar lookup ran once for the pre-filled number.
    expect(fetch.mock.calls.filter(([url]) => String(url).includes('/user/id/%2B86') || String(url).includes('/user/id/+86'))).toHaveLength(
      1,
    )
    expect(wrapper.find('img.login-avatar').attributes('src')).toMatch(/\/file\/zuno-user-icon\/7$/)

    await fillAndSubmit(wrapper, null, null)
    expect(loginCalls(fetch)).toEqual([])
    expect(deviceSignIns(fetch)).toEqual([{ telephone: '+8613800000001', deviceId: 'feedfeedfeedfeedfeedfeedfeedfeed', deviceToken }])
    // Refused (revoked or taken over): the token is dropped, the number stays, the password is asked for.
    expect(toasts()).toEqual(['登录已失效，请重新输入密码'])
    expect(password.value).toBe('')
    expect(remembered()).toEqual({ telephone: '13800000001' })

    await fillAndSubmit(wrapper, null, 'other')
    expect(loginCalls(fetch).map((url) => url.searchParams.get('password'))).toEqual([md5('other')])
    expect(deviceSignIns(fetch)).toHaveLength(1)
    wrapper.unmount()
  })

  it('an entry of an earlier version loses its password digest on opening; the number stays', async () => {
    localStorage.setItem(REMEMBER_KEY, btoa(encodeURIComponent(JSON.stringify({ telephone: '13800000001', digest: md5('lumo123') }))))
    fakeService()
    const wrapper = await mountLogin()
    expect(wrapper.find<HTMLInputElement>('input[name="telephone"]').element.value).toBe('13800000001')
    expect(wrapper.find<HTMLInputElement>('input[name="password"]').element.value).toBe('')
    expect(wrapper.find<HTMLInputElement>('.login-remember input').element.checked).toBe(true)
    expect(remembered()).toEqual({ telephone: '13800000001' })
    wrapper.unmount()
  })
})
