import 'fake-indexeddb/auto'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import { GroupService, ReplyService, UserService } from '@/db'
import { store, storeKey } from '@/shell/store'
import { signedIn } from '../conversations.testing'
import { chatSlots, registerSettingsDrawer } from './chatSlots'
import GroupChat from './GroupChat.vue'

// The header as it is once contacts and groups have landed, so that their settings drawers open.
vi.mock('@/shell/features', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/shell/features')>()),
  landed: (feature: string) => feature === 'groups' || feature === 'contacts',
}))

const PEER = 7
const GROUP = 50

const drawer = (kind: string) => defineComponent({ setup: () => () => h('div', { class: 'settings-drawer' }, kind) })

afterEach(() => {
  chatSlots.groupSettings = null
  chatSlots.chatSettings = null
  document.body.innerHTML = ''
})

/** The chat page opened on `id` with `action`, once its entry and heading are loaded. */
async function openPage(id: number, action: string) {
  const { me } = await signedIn()
  await UserService.insert([{ id: PEER, name: '李四', disturb: 0 }])
  await GroupService.insert([{ id: GROUP, uid: PEER, name: '项目组', disturb: 0, state: 0 }])
  const type = action === '0' ? 'chat' : 'group'
  await ReplyService.insert([{ sender: id, receiver: me, type, action, name: id === GROUP ? '项目组' : '李四', badge: 0 }])
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/chat/group-chat', component: GroupChat }] })
  await router.push({ path: '/chat/group-chat', query: { id: String(id), action } })
  const wrapper = mount(GroupChat, { attachTo: document.body, global: { plugins: [router, [store, storeKey]] } })
  await vi.waitFor(() => expect(wrapper.find('.chat-name').text()).not.toBe(''))
  await flushPromises()
  return wrapper
}

describe('the chat page header', () => {
  // "4" opens the group too: a notification of a robot's message routes with the message's own action.
  it.each([
    ['a member message route', GROUP, '3', true, 'group'],
    ['a robot message route', GROUP, '4', true, 'group'],
    ['a one-to-one route', PEER, '0', false, 'chat'],
  ])('%s (peer %s, action %s): group notice %s, %s settings', async (_, id, action, notice, settings) => {
    registerSettingsDrawer('group', drawer('group'))
    registerSettingsDrawer('chat', drawer('chat'))
    const wrapper = await openPage(id, action)
    expect(wrapper.find('button[title="群公告"]').exists()).toBe(notice)
    await wrapper.find('button[title="设置"]').trigger('click')
    await vi.waitFor(() => expect(document.querySelector('.settings-drawer')?.textContent).toBe(settings))
    wrapper.unmount()
  })
})
