import 'fake-indexeddb/auto'
import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { MessageService, UserService } from '@/db'
import { signedIn } from '@/messaging/conversations/conversations.testing'
import ChatHis from './ChatHis.vue'

const PEER = 7

interface Asked {
  path: string
  query: Record<string, string>
}

/** The service answers each history request with the next of `pages`; a missing page fails the request. */
function serve(pages: { count: number; ids: number[] }[]): Asked[] {
  const asked: Asked[] = []
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => {
      const target = new URL(url)
      asked.push({ path: target.pathname, query: Object.fromEntries(target.searchParams) })
      const page = pages.shift()
      if (!page) throw new TypeError('connection refused')
      const data = page.ids.map((id) => ({
        id,
        action: '0',
        sender: String(PEER),
        receiver: '1',
        extra: String(PEER),
        format: '0',
        content: `第${id}条`,
        timestamp: 1_700_000_000_000,
      }))
      return new Response(JSON.stringify({ code: 200, data, page: { count: page.count } }), { status: 200 })
    }),
  )
  return asked
}

const ids = (from: number, n: number) => Array.from({ length: n }, (_, i) => from - i)

async function openPanel() {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/', component: { template: '<div />' } },
      { name: 'uinfo', path: '/contact/uinfo', component: { template: '<div />' } },
    ],
  })
  await router.push('/')
  const wrapper = mount(ChatHis, {
    props: { isShowHis: true, hisType: 'chat', groups: { sender: PEER, name: '李四', alias: '' }, chatid: String(PEER) },
    attachTo: document.body,
    global: { plugins: [router], stubs: { teleport: true } },
  })
  await flushPromises()
  return { wrapper, router }
}

const shown = (wrapper: ReturnType<typeof mount>) => wrapper.findAll('.his-item').map((el) => Number(el.attributes('data-id')))
const footer = (wrapper: ReturnType<typeof mount>) => wrapper.find('.his-footer').text()

async function scrollToBottom(wrapper: ReturnType<typeof mount>) {
  // jsdom lays nothing out: every position is 0, i.e. at the bottom.
  await wrapper.find('.his-list').trigger('scroll')
  await flushPromises()
}

afterEach(() => document.body.replaceChildren())

describe('server history panel', () => {
  it('pages by 20 from the last item shown until a page holds fewer', async () => {
    await signedIn()
    await UserService.insert([{ id: PEER, name: '李四', alias: '小李', disturb: 0 }])
    const asked = serve([
      { count: 20, ids: ids(100, 20) },
      { count: 19, ids: ids(80, 19) },
    ])
    const { wrapper } = await openPanel()
    expect(wrapper.text()).toContain('李四')
    expect(shown(wrapper)).toEqual(ids(100, 20))
    expect(footer(wrapper)).toBe('正在加载~~')
    expect(wrapper.find('.his-author').text()).toBe('小李')

    await scrollToBottom(wrapper)
    expect(shown(wrapper)).toEqual([...ids(100, 20), ...ids(80, 19)])
    expect(footer(wrapper)).toBe('到底了~~')
    expect(asked).toEqual([
      { path: '/message/lookup/p2p', query: { id: String(PEER), fromId: '' } },
      { path: '/message/lookup/p2p', query: { id: String(PEER), fromId: '81' } },
    ])

    // The end was reached: no further request.
    await scrollToBottom(wrapper)
    expect(asked).toHaveLength(2)
    // Nothing of it is stored locally.
    expect(await MessageService.getTotals()).toBe(0)
    wrapper.unmount()
  })

  it('an empty history says so; a failed request stays loading', async () => {
    await signedIn()
    serve([{ count: 0, ids: [] }])
    const empty = await openPanel()
    expect(empty.wrapper.find('.his-empty').text()).toBe('暂无漫游数据')
    empty.wrapper.unmount()

    serve([])
    const failed = await openPanel()
    expect(failed.wrapper.find('.his-empty').text()).toBe('数据加载中...')
    failed.wrapper.unmount()
  })

  it('reopening starts again from the newest page', async () => {
    await signedIn()
    const asked = serve([
      { count: 20, ids: ids(100, 20) },
      { count: 20, ids: ids(80, 20) },
      { count: 20, ids: ids(100, 20) },
    ])
    const { wrapper } = await openPanel()
    await scrollToBottom(wrapper)
    expect(shown(wrapper)).toHaveLength(40)
    await wrapper.setProps({ isShowHis: false })
    await wrapper.setProps({ isShowHis: true })
    await flushPromises()
    expect(shown(wrapper)).toEqual(ids(100, 20))
    expect(asked.map((a) => a.query.fromId)).toEqual(['', '81', ''])
    wrapper.unmount()
  })

  it("a user card opens that user's page and closes the panel", async () => {
    await signedIn()
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => {
        const card = {
          id: 5,
          action: '0',
          sender: String(PEER),
          receiver: '1',
          extra: String(PEER),
          format: '14',
          content: '{"id":42,"name":"王五"}',
          timestamp: 1,
        }
        return new Response(JSON.stringify({ code: 200, data: [card], page: { count: 1 } }), { status: 200 })
      }),
    )
    const { wrapper, router } = await openPanel()
    await wrapper.find('.his-content').find('*').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value).toMatchObject({ name: 'uinfo', query: { id: '42' } })
    expect(wrapper.emitted('closeHis')).toHaveLength(1)
    wrapper.unmount()
  })
})
