import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import '@/db/database.testing'
import { GroupRobotService, GroupService, MemberService, UserService } from '@/db'
import { setUserCardOpener, type CardRequest } from '@/messaging/views'
import { store, storeKey } from '@/shell/store'
import { signedInWith } from '@/social/contacts/contacts.testing'
import GroupInfo from './GroupInfo.vue'
import GroupSet from './GroupSet.vue'
import MemberList from './MemberList.vue'

const toasts = vi.hoisted(() => [] as string[][])
vi.mock('@/shell/feedback', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  toast: (...shown: string[]) => toasts.push(shown),
}))

const GROUP = 5
const OTHER = 2

// The picker renders the rows in view; happy-dom has no layout to observe.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver

/** A group of me, 2 and 3; `owner` says whose it is. */
async function groupOf(owner: 'me' | 'other', robots: string[] = []) {
  const { me } = await signedInWith()
  const ownerId = owner === 'me' ? me : OTHER
  await GroupService.insert([{ id: GROUP, uid: ownerId, name: '项目组', notice: '周五发版', remove: 0, disturb: 1, state: 0 }])
  await MemberService.insert(
    [me, OTHER, 3].map((uid) => ({ groupId: GROUP, uid, name: `成员${uid}`, alias: '', type: uid === ownerId ? 1 : 0, remove: 0 })),
  )
  await GroupRobotService.insert(robots.map((name, i) => ({ id: 70 + i, name, uid: ownerId, uuid: `r${i}`, groupId: GROUP, remove: 0 })))
  return me
}

async function showPage() {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { name: 'ginfo', path: '/contact/ginfo', component: GroupInfo },
      { path: '/contact', component: { render: () => null } },
    ],
  })
  await router.push(`/contact/ginfo?fid=${GROUP}`)
  const wrapper = mount(GroupInfo, { global: { plugins: [router, [store, storeKey]], stubs: { teleport: true } } })
  await vi.waitFor(async () => {
    await flushPromises()
    expect(wrapper.find('[data-member-add]').exists()).toBe(true)
  })
  return wrapper
}

const actions = (wrapper: { findAll: (s: string) => { attributes: (a: string) => string | undefined }[] }) =>
  wrapper.findAll('[data-group-action]').map((b) => b.attributes('data-group-action'))

afterEach(() => setUserCardOpener(null))

describe('group page', () => {
  it.each([
    ['owner', 'me', true, ['message', 'dissolve']],
    ['member', 'other', false, ['message', 'leave']],
  ] as const)('the %s gets the controls of the role', async (_role, owner, manages, buttons) => {
    await groupOf(owner)
    const wrapper = await showPage()
    expect(actions(wrapper)).toEqual(buttons)
    expect(wrapper.find('[data-member-remove]').exists()).toBe(manages)
    for (const row of ['name', 'notice']) expect(wrapper.find(`[data-group-row="${row}"] .row-pen`).exists()).toBe(manages)
    expect(wrapper.find('[data-group-row="nickname"] .row-pen').exists()).toBe(true)
    expect(wrapper.findAll('[data-member-uid]')).toHaveLength(3)
    expect(wrapper.findAll('.tile-owner')).toHaveLength(1)
    expect(wrapper.findAll('.tile-me')).toHaveLength(manages ? 0 : 1)
    wrapper.unmount()
  })

  it.each([
    [[], 0, '暂无'],
    [['天气', '提醒'], 2, ''],
  ])('robots %j: %i avatars', async (robots, avatars, text) => {
    await groupOf('me', robots)
    const wrapper = await showPage()
    const row = wrapper.find('[data-group-row="robots"]')
    expect(row.findAll('.robot-avatar')).toHaveLength(avatars)
    expect(row.text()).toContain(text)
    wrapper.unmount()
  })

  it('a member card offers "转让群" only to the owner, and never on his own tile', async () => {
    const me = await groupOf('me')
    const opened: CardRequest[] = []
    setUserCardOpener((request) => opened.push(request))
    const wrapper = await showPage()
    await wrapper.find(`[data-member-uid="${OTHER}"]`).trigger('click')
    await wrapper.find(`[data-member-uid="${me}"]`).trigger('click')
    expect(opened.map((r) => [r.userId, typeof r.transfer])).toEqual([
      [OTHER, 'function'],
      [me, 'undefined'],
    ])
    wrapper.unmount()
  })

  it('a group I am no longer in is shown as removed, without controls', async () => {
    await groupOf('other')
    await GroupService.editData(GROUP, { remove: 1 })
    const router = createRouter({
      history: createMemoryHistory(),
      routes: [{ name: 'ginfo', path: '/contact/ginfo', component: GroupInfo }],
    })
    await router.push(`/contact/ginfo?fid=${GROUP}`)
    const wrapper = mount(GroupInfo, { global: { plugins: [router, [store, storeKey]] } })
    await vi.waitFor(async () => {
      await flushPromises()
      expect(wrapper.find('.info-removed').exists()).toBe(true)
    })
    expect(actions(wrapper)).toEqual([])
    expect(wrapper.find('[data-member-add]').exists()).toBe(false)
    wrapper.unmount()
  })
})

describe('group chat settings', () => {
  it.each([
    ['owner', 'me', ['disturb', 'mute', 'pin'], ['dissolve']],
    ['member', 'other', ['disturb', 'pin'], ['leave']],
  ] as const)('the %s gets the switches and buttons of the role', async (_role, owner, switches, buttons) => {
    await groupOf(owner)
    const wrapper = mount(GroupSet, {
      props: { chatid: String(GROUP) },
      global: { plugins: [[store, storeKey]], stubs: { teleport: true } },
    })
    await vi.waitFor(async () => {
      await flushPromises()
      expect(wrapper.find('[data-group-switch="disturb"]').exists()).toBe(true)
    })
    expect(wrapper.findAll('[data-group-switch]').map((s) => s.attributes('data-group-switch'))).toEqual(switches)
    expect(wrapper.find('[data-group-switch="disturb"] [role="switch"]').attributes('aria-checked')).toBe('true')
    expect(actions(wrapper)).toEqual(buttons)
    expect(wrapper.find('[data-group-row="notice"]').text()).toContain('周五发版')
    wrapper.unmount()
  })
})

describe('member picker', () => {
  it('inviting: members are marked and cannot be picked; others are handed over with their names', async () => {
    await groupOf('me')
    await UserService.insert([
      { id: OTHER, name: '成员2', remove: 0, disturb: 0 },
      { id: 8, name: '新人', remove: 0, disturb: 0 },
    ])
    const wrapper = mount(MemberList, {
      props: { type: 1, groupId: GROUP },
      global: { plugins: [[store, storeKey]], stubs: { teleport: true } },
    })
    await vi.waitFor(async () => {
      await flushPromises()
      expect(wrapper.find('[data-pick-uid="8"]').exists()).toBe(true)
    })
    expect(wrapper.find(`[data-pick-uid="${OTHER}"]`).classes()).toContain('is-member')
    await wrapper.find(`[data-pick-uid="${OTHER}"]`).trigger('click')
    await wrapper.find('[data-pick-uid="8"]').trigger('click')
    await wrapper.find('[data-pick-confirm]').trigger('click')
    expect(wrapper.emitted('confirm')).toEqual([[[{ id: 8, name: '新人' }]]])
    wrapper.unmount()
  })

  it('creating from a chat: the peer starts picked; confirming with nobody says "请现选择成员"', async () => {
    await signedInWith()
    await UserService.insert([{ id: OTHER, name: '李四', remove: 0, disturb: 0 }])
    const wrapper = mount(MemberList, {
      props: { type: 1, preselected: [OTHER] },
      global: { plugins: [[store, storeKey]], stubs: { teleport: true } },
    })
    await vi.waitFor(async () => {
      await flushPromises()
      expect(wrapper.find(`[data-picked-uid="${OTHER}"]`).exists()).toBe(true)
    })
    expect(wrapper.find('[data-member-picker]').attributes('data-type')).toBe('1')
    await wrapper.find('.picker-remove').trigger('click')
    toasts.length = 0
    await wrapper.find('[data-pick-confirm]').trigger('click')
    expect(toasts).toEqual([['error', '请现选择成员']])
    expect(wrapper.emitted('confirm')).toBeUndefined()
    wrapper.unmount()
  })
})
