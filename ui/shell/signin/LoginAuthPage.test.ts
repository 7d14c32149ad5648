import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { createAppStore, storeKey } from '../store'
import LoginAuthPage from './LoginAuthPage.vue'

const ui = vi.hoisted(() => ({ toasts: [] as string[] }))

vi.mock('../feedback', () => ({
  toast: (_kind: string, message: string) => ui.toasts.push(message),
  confirmDialog: async () => false,
}))

vi.mock('../loadingLayer', () => ({ openLoadingLayer: () => ({ close: () => {} }) }))

async function openAt(address: string) {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/login', component: { render: () => null } },
      { path: '/loginAuth', component: LoginAuthPage },
    ],
  })
  await router.push('/login')
  await router.push(address)
  const store = createAppStore()
  const wrapper = mount(LoginAuthPage, { global: { plugins: [router, [store, storeKey]] } })
  await flushPromises()
  await new Promise((resolve) => setTimeout(resolve, 0))
  return { router, store, wrapper }
}

beforeEach(() => {
  localStorage.clear()
  ui.toasts.length = 0
})

afterEach(() => vi.unstubAllGlobals())

describe('token sign-in page', () => {
  it.each(['/loginAuth', '/loginAuth?uid=7', '/loginAuth?token=abc', '/loginAuth?token=&uid=7'])(
    '%s goes back and asks the service nothing',
    async (address) => {
      const fetch = vi.fn()
      vi.stubGlobal('fetch', fetch)
      const { router, wrapper } = await openAt(address)
      expect(ui.toasts).toEqual(['免登录信息不全/错误'])
      expect(router.currentRoute.value.path).toBe('/login')
      expect(fetch).not.toHaveBeenCalled()
      wrapper.unmount()
    },
  )

  it.each([
    ['HTTP 403', 403, { code: 403, message: '禁止访问' }, '获取个人信息失败'],
    ['HTTP 401', 401, { code: 401, message: '登录已失效' }, '登录已失效'],
    ['no user record', 200, { code: 404, message: '用户不存在', data: null }, '获取个人信息失败'],
  ])('a refused token (%s) shows its text and leaves the session signed out', async (_case, status, body, text) => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response(JSON.stringify(body), { status })),
    )
    const { store, wrapper } = await openAt('/loginAuth?token=handed&uid=7')
    expect(ui.toasts.at(-1)).toBe(text)
    expect(store.getters.isLogin).toBe(false)
    expect(store.getters.token).toBeNull()
    expect(localStorage.getItem('token')).toBeNull()
    wrapper.unmount()
  })
})
