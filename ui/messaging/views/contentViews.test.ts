import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import type { MessageRecord } from '@/messaging/model'
import { bus } from '@/shell/bus'
import { siteinfo } from '@/shell/siteinfo'
import { store } from '@/shell/store'
import { provideChatContext } from './chatContext'
import messageImage from './messageImage.vue'
import messageLink from './messageLink.vue'
import messageMap from './messageMap.vue'
import messageText from './messageText.vue'
import { setLinkOpener } from './openLink'
import { markerPageUrl, schemeAndHost } from './urls'

const toasts = vi.hoisted(() => [] as string[])
vi.mock('@/shell/feedback', () => ({ toast: (_kind: string, message: string) => toasts.push(message) }))

const ME = 1
const CHAT = `${siteinfo.baseUrl}${siteinfo.chatImage}`

const record = (fields: Partial<MessageRecord>) =>
  ({ id: 1, type: 'chat', action: '0', sender: 2, receiver: ME, extra: 2, format: 0, title: '', ...fields }) as MessageRecord

function inChat(view: unknown, item: MessageRecord, messages: MessageRecord[] = [item], peer: number | null = 2) {
  const Host = defineComponent({
    setup() {
      provideChatContext({ messages: () => messages, peerId: () => peer })
      return () => h(view as never, { item })
    },
  })
  return mount(Host, { global: { stubs: { teleport: true } } })
}

const opened: [string, string][] = []
beforeEach(() => {
  store.commit('user/SET_USER', { id: ME, name: '张三', telephone: '' })
  setLinkOpener((url, title) => opened.push([url, title]))
  opened.length = 0
  toasts.length = 0
})
afterEach(() => {
  setLinkOpener(null)
  store.commit('user/SET_ONLINE', false)
})

describe('call records', () => {
  const call = (type: string) => record({ action: '905', content: JSON.stringify({ text: '通话时长', type }), callTime: '00:42' })

  it.each([
    ['voice', 'voice'],
    ['voiced', 'voice'],
    ['video', 'video'],
    ['videod', 'video'],
  ])('a %s record calls the peer back by %s', async (type, rtcType) => {
    const heard: unknown[] = []
    const listener = (payload: unknown) => heard.push(payload)
    bus.on('callRtcBus', listener)
    const wrapper = inChat(messageText, call(type), undefined, 9)
    expect(wrapper.text()).toBe('通话时长00:42')
    await wrapper.find('.call-record').trigger('click')
    bus.off('callRtcBus', listener)
    expect(heard).toEqual([{ rtcType, userId: 9 }])
  })

  it('starts nothing during a call', async () => {
    store.commit('user/SET_ONLINE', true)
    const heard: unknown[] = []
    const listener = (payload: unknown) => heard.push(payload)
    bus.on('callRtcBus', listener)
    await inChat(messageText, call('voice')).find('.call-record').trigger('click')
    bus.off('callRtcBus', listener)
    expect(heard).toEqual([])
    expect(toasts).toEqual(['当前正在通话中'])
  })
})

describe('links in text', () => {
  it('opens web links through the link opener instead of navigating', async () => {
    const wrapper = inChat(messageText, record({ content: '看看 https://example.com/x' }))
    const anchor = wrapper.find('a')
    await anchor.trigger('click')
    expect(opened).toEqual([['https://example.com/x', 'https://example.com/x']])
  })
})

describe('picture viewer', () => {
  it('walks every picture of the conversation, starting at the clicked one', async () => {
    const pic = (id: number, image: string) =>
      record({ id, format: 1, content: JSON.stringify({ image, thumb: `t-${image}`, ow: 100, oh: 80 }) })
    const messages = [pic(1, 'a'), record({ id: 2, content: '文字' }), pic(3, 'b'), pic(4, 'c')]
    const wrapper = inChat(messageImage, messages[2], messages)
    expect(wrapper.find('img').attributes('src')).toBe(`${CHAT}t-b`)
    expect(wrapper.find('.picture').attributes('style')).toContain('width: 100px; height: 80px')
    await wrapper.find('.picture').trigger('click')
    await flushPromises()
    const viewer = wrapper.findComponent({ name: 'ElImageViewer' })
    expect(viewer.props('urlList')).toEqual([`${CHAT}a`, `${CHAT}b`, `${CHAT}c`])
    expect(viewer.props('initialIndex')).toBe(1)
  })
})

describe('location and link cards', () => {
  it('opens the marker page titled "位置"', async () => {
    const place = { name: '公司', address: '北京市 1 号', latitude: 39.9, longitude: 116.4, image: '' }
    const wrapper = inChat(messageMap, record({ format: 5, content: JSON.stringify(place) }))
    expect(wrapper.text()).toContain('加载失败')
    await wrapper.find('.place').trigger('click')
    const [[url, title]] = opened
    expect(title).toBe('位置')
    const parsed = new URL(url)
    expect(parsed.pathname).toBe('/marker')
    expect(Object.fromEntries(parsed.searchParams)).toEqual({
      location: '39.9,116.4',
      title: '公司',
      content: '北京市 1 号',
      output: 'html',
    })
    expect(url).toBe(markerPageUrl(place))
  })

  it('shows scheme and host under the title and opens the address', async () => {
    const wrapper = inChat(
      messageLink,
      record({ format: 6, content: JSON.stringify({ title: '一篇文章', url: 'https://news.example.com/a/b?c=1' }) }),
    )
    expect(wrapper.find('.link-host').text()).toBe('https:news.example.com')
    await wrapper.find('.link-card').trigger('click')
    expect(opened).toEqual([['https://news.example.com/a/b?c=1', '一篇文章']])
  })

  it('refuses to open anything but web addresses', async () => {
    const wrapper = inChat(messageLink, record({ format: 6, content: JSON.stringify({ title: 'x', url: 'javascript:alert(1)' }) }))
    await wrapper.find('.link-card').trigger('click')
    expect(opened).toEqual([])
  })

  it.each([
    ['https://a.example/x/y', 'https:a.example'],
    ['http://b.example', 'http:b.example'],
    ['no-scheme', 'no-scheme'],
  ])('scheme and host of %s: %s', (url, text) => {
    expect(schemeAndHost(url)).toBe(text)
  })
})
