import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { freshDatabase } from '@/db/database.testing'
import { BothService, FriendService, OrgRelationService, UserService } from '@/db'
import { store, storeKey } from '@/shell/store'
import { registerGroupCreator } from '../groupCreation'
import UserSet from './UserSet.vue'

const peer = { id: 31, name: '孙八' }

describe('one-to-one chat settings', () => {
  it.each([
    ['friend', ['删除好友'], FriendService],
    ['both', ['删除好友'], BothService],
    ['colleague', ['添加好友'], OrgRelationService],
    ['stranger', ['添加好友'], null],
  ])('a %s is offered %j', async (_relation, offered, service) => {
    await freshDatabase(1)
    await UserService.insert([{ ...peer, remove: 0, disturb: 1 }])
    if (service) await service.insert([peer])
    const wrapper = mount(UserSet, { props: { chatid: String(peer.id) }, global: { plugins: [[store, storeKey]] } })
    await flushPromises()
    await vi.waitFor(() => expect(wrapper.findAll('.set-buttons button').map((b) => b.text())).toEqual(offered))
    expect(wrapper.find('.set-name').text()).toBe('孙八')
    // No conversation entry yet: the user row says the peer is silenced; nothing can be pinned.
    expect(wrapper.findAll('[role="switch"]').map((s) => s.attributes('aria-checked'))).toEqual(['true', 'false'])
    wrapper.unmount()
  })

  it('offers the "+" tile once groups can be created, which starts with the peer picked', async () => {
    await freshDatabase(1)
    await UserService.insert([{ ...peer, remove: 0, disturb: 0 }])
    const wrapper = mount(UserSet, { props: { chatid: String(peer.id) }, global: { plugins: [[store, storeKey]] } })
    await flushPromises()
    expect(wrapper.find('[data-create-group]').exists()).toBe(false)
    const creator = vi.fn()
    const unregister = registerGroupCreator(creator)
    try {
      await flushPromises()
      await wrapper.find('[data-create-group]').trigger('click')
      expect(creator).toHaveBeenCalledWith([peer.id])
    } finally {
      unregister()
      wrapper.unmount()
    }
  })
})
