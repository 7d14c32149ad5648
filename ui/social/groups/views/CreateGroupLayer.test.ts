import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createGroup, openGroupChat } from '../actions'
import CreateGroupLayer from './CreateGroupLayer.vue'
import { createLayer, openCreateLayer } from './createLayer'
import MemberList from './MemberList.vue'

vi.mock('../actions', () => ({ createGroup: vi.fn(), openGroupChat: vi.fn(() => Promise.resolve()) }))
vi.mock('./MemberList.vue', () => ({ default: { name: 'MemberList', props: ['type', 'preselected', 'busy'], render: () => null } }))

const picked = [{ id: 2, name: '李四' }]

describe('group creation layer', () => {
  it.each([
    ['the service made it: the layer closes and the new chat opens', 9, false, [[9]]],
    ['nothing was made: the picker stays for another try', null, true, []],
  ])('%s', async (_what, made, stillOpen, opened) => {
    vi.mocked(createGroup).mockResolvedValueOnce(made)
    vi.mocked(openGroupChat).mockClear()
    const wrapper = mount(CreateGroupLayer)
    openCreateLayer([2])
    await flushPromises()
    const picker = wrapper.findComponent(MemberList)
    expect(picker.props()).toMatchObject({ type: 1, preselected: [2] })
    picker.vm.$emit('confirm', picked)
    await flushPromises()
    expect(createGroup).toHaveBeenLastCalledWith(picked)
    expect(createLayer.open).toBe(stillOpen)
    expect(vi.mocked(openGroupChat).mock.calls).toEqual(opened)
    wrapper.unmount()
  })
})
