import 'fake-indexeddb/auto'
import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { MessageService } from '@/db'
import { record, signedIn } from '@/messaging/conversations/conversations.testing'
import { bus } from '@/shell/bus'
import { store } from '@/shell/store'
import SearchBox from './SearchBox.vue'

const PEER = 7
const GROUP = 30

async function seed(me: number) {
  await MessageService.insert([
    record({
      id: 1,
      type: 'chat',
      action: '0',
      sender: PEER,
      receiver: me,
      name: '李四',
      content: '周五开会',
      timestamp: Date.UTC(2024, 4, 3),
    }),
    record({
      id: 2,
      type: 'chat',
      action: '0',
      sender: me,
      receiver: PEER,
      name: '张三',
      content: '{"title":"议程","url":"https://k.example/meet"}',
      format: 6,
      timestamp: Date.UTC(2024, 4, 4),
    }),
    record({
      id: 3,
      type: 'group',
      action: '3',
      sender: GROUP,
      receiver: me,
      extra: 8,
      name: '王五',
      content: '开会了',
      timestamp: Date.UTC(2024, 4, 5),
    }),
  ])
  store.commit('user/SET_REPLYLIST', [
    { sender: GROUP, action: '3', type: 'group', name: '项目组' },
    { sender: 9, action: '0', type: 'chat', name: '赵六' },
    { sender: PEER, action: '0', type: 'chat', name: '李四', alias: '小李' },
  ])
}

async function mountBox(path: string) {
  const page = { template: '<div />' }
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { name: 'index', path: '/', component: page },
      { name: 'groupChat', path: '/chat/group-chat', component: page },
      { name: 'microChat', path: '/micro/chat', component: page },
      { name: 'contact', path: '/contact', component: page },
    ],
  })
  await router.push(path)
  const wrapper = mount(SearchBox, { attachTo: document.body, global: { plugins: [router] } })
  return { wrapper, router }
}

/**
 * Lets the database answer: its requests run on the (fake) timers too. The search index takes
 * a few dozen turns of its own (its catch-up and flush), each of one request.
 */
async function settle() {
  for (let i = 0; i < 100; i++) {
    await vi.advanceTimersByTimeAsync(10)
    await flushPromises()
  }
}

async function type(wrapper: ReturnType<typeof mount>, text: string) {
  await wrapper.find('input').setValue(text)
  await vi.advanceTimersByTimeAsync(500)
  await settle()
}

const results = (wrapper: ReturnType<typeof mount>) => wrapper.find('.search-results')

afterEach(() => {
  vi.useRealTimers()
  document.body.replaceChildren()
})

describe('search box', () => {
  it('is shown on the chat routes only', async () => {
    await signedIn()
    const { wrapper, router } = await mountBox('/')
    expect(wrapper.find('input').attributes('placeholder')).toBe('搜索')
    expect(wrapper.find('.search-box').isVisible()).toBe(true)
    await router.push('/contact')
    expect(wrapper.find('.search-box').isVisible()).toBe(false)
    await router.push('/micro/chat')
    expect(wrapper.find('.search-box').isVisible()).toBe(true)
    wrapper.unmount()
  })

  it('lists the conversations with matches in list order, their matches, and jumps to one', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const { me } = await signedIn()
    await seed(me)
    const { wrapper, router } = await mountBox('/')
    await wrapper.find('input').setValue('开')
    await vi.advanceTimersByTimeAsync(300)
    await type(wrapper, '开会')
    expect(results(wrapper).isVisible()).toBe(true)
    const items = results(wrapper).findAll('.search-item')
    expect(items.map((i) => [i.find('.search-name').text(), i.find('.search-line').text()])).toEqual([
      ['项目组', '1条与“开会”有关的聊天记录'],
      ['小李', '1条与“开会”有关的聊天记录'],
    ])

    await items[1].trigger('click')
    await settle()
    expect(results(wrapper).find('.search-head').text()).toBe('返回相关聊天记录')
    const match = results(wrapper).find('.search-item')
    expect(match.find('.search-name').text()).toBe('李四')
    expect(match.find('.search-time').text()).toBe('2024年05月03日')
    expect(match.find('.search-line').text()).toContain('周五开会')

    await match.trigger('click')
    await settle()
    expect(store.state.user.showId).toBe('1')
    expect(router.currentRoute.value).toMatchObject({ path: '/chat/group-chat', query: { id: String(PEER), action: '0' } })
    expect(results(wrapper).isVisible()).toBe(false)
    wrapper.unmount()
  })

  it("finds a term inside a link message's JSON; the open conversation reloads around the match", async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const { me } = await signedIn()
    await seed(me)
    const { wrapper, router } = await mountBox(`/chat/group-chat?id=${PEER}&action=0`)
    const jumps: unknown[] = []
    const listen = (payload: unknown) => jumps.push(payload)
    bus.on('initeData', listen)
    await type(wrapper, 'k.example')
    await results(wrapper).find('.search-item').trigger('click')
    await settle()
    await results(wrapper).find('.search-item').trigger('click')
    await settle()
    bus.off('initeData', listen)
    expect(jumps).toEqual([{ chatid: String(PEER), showId: 2 }])
    expect(store.state.user.showId).toBe('2')
    expect(router.currentRoute.value.fullPath).toBe(`/chat/group-chat?id=${PEER}&action=0`)
    wrapper.unmount()
  })

  it('says when nothing matched, goes back to the list, and hides the results when emptied', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const { me } = await signedIn()
    await seed(me)
    const { wrapper } = await mountBox('/')
    await type(wrapper, '不存在的词')
    expect(results(wrapper).text()).toBe('暂无数据')
    await type(wrapper, '开会')
    await results(wrapper).find('.search-item').trigger('click')
    await settle()
    await results(wrapper).find('.search-back').trigger('click')
    expect(results(wrapper).findAll('.search-item')).toHaveLength(2)
    await wrapper.find('input').setValue('')
    expect(results(wrapper).isVisible()).toBe(false)
    wrapper.unmount()
  })
})
