import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { siteinfo } from '@/shell/siteinfo'
import MessagePopup from './MessagePopup.vue'
import { POPUP_FRAME_MS, clearPopups, popups, showPopup } from './popupStack'

const blank = { render: () => null }
const nextFrame = () => new Promise((resolve) => setTimeout(resolve, POPUP_FRAME_MS + 10))

async function mounted() {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/', component: blank },
      { path: '/chat/group-chat', name: 'groupChat', component: blank },
    ],
  })
  await router.push('/')
  return { router, view: mount(MessagePopup, { global: { plugins: [router] } }) }
}

afterEach(() => clearPopups())

describe('pop-up cards', () => {
  it('a click opens the conversation and removes the card; "关闭" only removes it', async () => {
    const { router, view } = await mounted()
    showPopup({
      title: '李四',
      body: '在吗',
      avatar: '/a.png',
      conversationId: '7',
      route: { name: 'groupChat', query: { id: '7', action: '0' } },
    })
    showPopup({
      title: '王五',
      body: '开会',
      avatar: '/b.png',
      conversationId: '8',
      route: { name: 'groupChat', query: { id: '8', action: '0' } },
    })
    await nextFrame()
    await flushPromises()
    expect(view.findAll('.popup-title').map((t) => t.text())).toEqual(['李四', '王五'])

    await view.findAll('button[title="关闭"]')[1].trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.fullPath).toBe('/')
    expect(popups.map((p) => p.title)).toEqual(['李四'])

    await view.find('.message-popup').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.fullPath).toBe('/chat/group-chat?id=7&action=0')
    expect(popups).toEqual([])
  })

  it('an avatar that fails to load shows the logo', async () => {
    const { view } = await mounted()
    showPopup({ title: '李四', avatar: 'http://127.0.0.1:9/missing.png' })
    await nextFrame()
    await flushPromises()
    const img = view.find('img')
    await img.trigger('error')
    expect(img.attributes('src')).toBe(siteinfo.logo)
  })
})
