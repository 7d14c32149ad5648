import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { useZIndex } from 'element-plus'
import { freshDatabase } from '@/db/database.testing'
import { FriendService, OrgRelationService, type Row } from '@/db'
import { bus } from '@/shell/bus'
import { store, storeKey } from '@/shell/store'
import CardSet from './CardSet.vue'

const toasts = vi.hoisted(() => [] as string[][])
vi.mock('@/shell/feedback', () => ({ toast: (...shown: string[]) => toasts.push(shown) }))

vi.mock('@/shell/features', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  landed: () => true,
}))

const friend: Row = { id: 21, name: '赵六', telephone: '+8613800000004', motto: '在路上' }
const colleague: Row = { id: 22, name: '钱七', telephone: '+8613800000005' }

async function mountCard(user: Row, transfer?: () => Promise<boolean>) {
  const wrapper = mount(CardSet, {
    props: { user, x: 40, y: 40, transfer },
    attachTo: document.body,
    global: { plugins: [[store, storeKey]] },
  })
  await flushPromises()
  return wrapper
}

const buttons = (wrapper: Awaited<ReturnType<typeof mountCard>>) => wrapper.findAll('.card-action').map((b) => b.text())

afterEach(() => vi.unstubAllGlobals())

describe('user card', () => {
  it('offers what the relation allows, and reads it again for another user', async () => {
    await freshDatabase(1)
    await FriendService.insert([friend])
    await OrgRelationService.insert([colleague])
    const wrapper = await mountCard(friend)
    expect(wrapper.text()).toContain('ID: 21')
    expect(wrapper.text()).toContain('在路上')
    expect(buttons(wrapper)).toEqual(['朋友圈', '视频', '语音', '发消息'])

    await wrapper.setProps({ user: colleague })
    await flushPromises()
    expect(wrapper.text()).toContain('这家伙什么都没有留下')
    expect(buttons(wrapper)).toEqual(['朋友圈', '添加好友', '视频', '语音', '发消息'])
    wrapper.unmount()
  })

  it('a call button asks for that kind of call with the user, then closes', async () => {
    await freshDatabase(1)
    await FriendService.insert([friend])
    const calls: unknown[] = []
    const onCall = (request: unknown) => calls.push(request)
    bus.on('callRtcBus', onCall)
    const wrapper = await mountCard(friend)
    await wrapper.find('[data-action="voice"]').trigger('click')
    bus.off('callRtcBus', onCall)
    expect(calls).toEqual([{ rtcType: 'voice', userId: 21 }])
    expect(wrapper.emitted('close')).toHaveLength(1)
    wrapper.unmount()
  })

  it.each([
    ['a press outside', 1, () => document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))],
    ['Escape', 1, () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))],
    ['another key', 0, () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }))],
  ])('%s closes it %i time(s)', async (_what, closes, happen) => {
    await freshDatabase(1)
    const wrapper = await mountCard(colleague)
    happen()
    expect(wrapper.emitted('close') ?? []).toHaveLength(closes)
    wrapper.unmount()
  })

  it('a press inside keeps it open', async () => {
    await freshDatabase(1)
    const wrapper = await mountCard(colleague)
    wrapper.find('.card-name').element.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    expect(wrapper.emitted('close')).toBeUndefined()
    wrapper.unmount()
  })

  it.each([
    ['复制手机号', '13800000004'],
    ['复制ID', '21'],
  ])('%s copies %s and says so', async (title, copied) => {
    await freshDatabase(1)
    const writeText = vi.fn(() => Promise.resolve())
    vi.stubGlobal('navigator', { clipboard: { writeText } })
    toasts.length = 0
    const wrapper = await mountCard(friend)
    await wrapper.find(`[title="${title}"]`).trigger('click')
    await flushPromises()
    expect(writeText).toHaveBeenCalledWith(copied)
    expect(toasts).toEqual([['success', '复制成功']])
    wrapper.unmount()
  })

  it.each([
    ['handed over: the card closes', true, 1],
    ['refused or cancelled: it stays', false, 0],
  ])('"转让群" is offered when the group\'s owner opened it; %s', async (_what, done, closes) => {
    await freshDatabase(1)
    await FriendService.insert([friend])
    const transfer = vi.fn(() => Promise.resolve(done))
    const wrapper = await mountCard(friend, transfer)
    expect(buttons(wrapper)).toEqual(['转让群', '朋友圈', '视频', '语音', '发消息'])
    await wrapper.find('[data-action="transfer"]').trigger('click')
    await flushPromises()
    expect(transfer).toHaveBeenCalledTimes(1)
    expect(wrapper.emitted('close') ?? []).toHaveLength(closes)
    wrapper.unmount()
  })

  it('offers no "转让群" without a group owner behind it', async () => {
    await freshDatabase(1)
    const wrapper = await mountCard(colleague)
    expect(wrapper.find('[data-action="transfer"]').exists()).toBe(false)
    wrapper.unmount()
  })

  it('opens above a drawer or dialog already open', async () => {
    await freshDatabase(1)
    const drawer = useZIndex().nextZIndex()
    const wrapper = await mountCard(friend)
    expect(Number((wrapper.element as HTMLElement).style.zIndex)).toBeGreaterThan(drawer)
    wrapper.unmount()
  })
})
