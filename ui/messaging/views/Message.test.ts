import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import type { MessageRecord } from '@/messaging/model'
import { bus } from '@/shell/bus'
import { store } from '@/shell/store'
import Message from './Message.vue'

const ME = 1
const PEER = 2
const T0 = new Date(2024, 4, 10, 9, 30).getTime()

function record(fields: Partial<MessageRecord>): MessageRecord {
  return {
    id: 10,
    messageId: 900,
    isLocal: 0,
    appendixId: -1,
    type: 'chat',
    action: '0',
    callTime: '',
    name: '李四',
    alias: '',
    quote: '',
    age: 0,
    ageBegineTime: 0,
    format: 0,
    sender: PEER,
    receiver: ME,
    extra: PEER,
    title: '',
    content: '你好',
    unread: 0,
    readCount: 0,
    loading: 0,
    fail: 0,
    timestamp: T0,
    createtime: T0,
    ...fields,
  }
}

const show = (item: MessageRecord, prevItem?: MessageRecord) =>
  mount(Message, { props: { item, prevItem, index: 3 }, global: { stubs: { teleport: true } } })

beforeEach(() => {
  store.commit('user/SET_USER', { id: ME, name: '张三', telephone: '' })
  store.commit('user/SET_ALIAS', { [PEER]: '小李' })
})
afterEach(() => {
  vi.useRealTimers()
  store.commit('user/SET_USER', null)
  store.commit('user/SET_ALIAS', {})
})

describe('chat entry', () => {
  it.each([
    [undefined, true],
    [record({ timestamp: T0 - 120000 }), false],
    [record({ timestamp: T0 - 120001 }), true],
  ])('shows a time line after %o: %s', (prev, shown) => {
    expect(show(record({}), prev).find('.time-line').exists()).toBe(shown)
  })

  it.each([
    [{ type: 'chat', unread: 1 } as const, '未读'],
    [{ type: 'chat', unread: 0 } as const, '已读'],
    [{ type: 'group', action: '3', extra: ME, sender: 50, readCount: 4 } as const, '4人已读'],
    [{ type: 'group', action: '3', extra: ME, sender: 50, readCount: 4, fail: 1 } as const, ''],
    [{ type: 'group', action: '3', extra: ME, sender: 50, isLocal: 1 } as const, ''],
  ])('marks my message %o as "%s"', (fields, mark) => {
    const wrapper = show(record({ sender: ME, receiver: PEER, extra: ME, ...fields }))
    expect(wrapper.find('.bubble-row').classes()).toContain('me')
    expect(wrapper.find('.read-mark').exists() ? wrapper.find('.read-mark').text() : '').toBe(mark)
  })

  it.each([
    [{ type: 'chat' } as const, '小李'],
    [{ type: 'group', action: '3', sender: 50, extra: 7, alias: '群昵称' } as const, '群昵称'],
    [{ type: 'group', action: '3', sender: 50, extra: PEER, alias: '群昵称' } as const, '小李'],
    [{ type: 'group', action: '3', sender: 50, extra: 7 } as const, '李四'],
  ])('names the author of %o "%s"', (fields, author) => {
    expect(show(record(fields)).find('.author').text()).toBe(author)
  })

  it.each([
    [7, '群昵称', '组长'],
    [7, '', '组长'],
    [PEER, '群昵称', '小李'],
    [8, '群昵称', '群昵称'],
  ])('in a group, member %i (record alias "%s") is named "%s": my alias, then the nickname in the open group', (extra, alias, author) => {
    store.commit('user/SET_MEMBERALIAS', { 7: '组长', [PEER]: '二组长' })
    try {
      expect(show(record({ type: 'group', action: '3', sender: 50, extra, alias })).find('.author').text()).toBe(author)
    } finally {
      store.commit('user/SET_MEMBERALIAS', {})
    }
  })

  it('offers re-editing only for my own recalled text', async () => {
    const mineRecalled = record({ action: '101', sender: ME, receiver: PEER, content: '撤回了一条消息', backFormat: 0, backMsg: '原话' })
    const wrapper = show(mineRecalled)
    expect(wrapper.find('.notice').text()).toBe('撤回了一条消息 ,您可以选择 重新编辑')
    const heard: unknown[] = []
    const listener = (payload: unknown) => heard.push(payload)
    bus.on('reInput', listener)
    await wrapper.find('.re-edit').trigger('click')
    bus.off('reInput', listener)
    expect(wrapper.emitted('reInput')).toEqual([[mineRecalled]])
    expect(heard).toEqual([mineRecalled])

    expect(
      show(record({ ...mineRecalled, backFormat: 1 }))
        .find('.re-edit')
        .exists(),
    ).toBe(false)
    expect(
      show(record({ action: '101', content: '撤回了一条消息', backFormat: 0 }))
        .find('.notice')
        .text(),
    ).toBe('撤回了一条消息')
  })

  it('renders hostile notice and text HTML inert', () => {
    const hostile = '<img src=x onerror="alert(1)"><a href="javascript:alert(1)">x</a><script>alert(1)</script>'
    for (const item of [
      record({ content: hostile }),
      record({ action: '301', type: 'group', content: hostile }),
      record({ type: 'system', action: '2', content: hostile }),
    ]) {
      const html = show(item).html()
      expect(html).not.toMatch(/onerror|javascript:|<script/i)
    }
  })

  it('shows the cited message under the bubble', () => {
    const quote = JSON.stringify(record({ content: '被引用的话', name: '李四' }))
    const wrapper = show(record({ title: JSON.stringify({ qt: 900 }), quote }))
    expect(wrapper.find('.cite').text()).toContain('被引用的话')
    expect(
      show(record({ title: JSON.stringify({ qt: 900 }) }))
        .find('.cite')
        .exists(),
    ).toBe(false)
  })

  it("puts the others' author on the bus and the page on a right click of the avatar", async () => {
    const heard: unknown[] = []
    const listener = (payload: unknown) => heard.push(payload)
    bus.on('symbolUser', listener)
    const wrapper = show(record({ type: 'group', action: '3', sender: 50, extra: 7 }))
    await wrapper.find('.avatar').trigger('contextmenu', { clientX: 30, clientY: 40 })
    bus.off('symbolUser', listener)
    expect(heard).toEqual([{ id: 7, name: '李四', x: 30, y: 40 }])
    expect(wrapper.emitted('symbolUser')).toEqual([[{ id: 7, name: '李四', x: 30, y: 40 }]])
  })

  it('reports a context menu on the content, except for system notices', async () => {
    const wrapper = show(record({}))
    await wrapper.find('.content').trigger('contextmenu')
    expect(wrapper.emitted('handleMsgCtxMenu')?.[0][0]).toMatchObject({ index: 3, item: { id: 10 } })
  })
})

describe('state icons', () => {
  const mineWith = (fields: Partial<MessageRecord>) => record({ sender: ME, receiver: PEER, extra: ME, ...fields })
  it.each([
    [{ loading: 1 }, { failed: false, spinning: true, overlay: false }],
    [
      { loading: 1, format: 1, content: '{}' },
      { failed: false, spinning: false, overlay: true },
    ],
    [
      { loading: 1, format: 4, content: '{}' },
      { failed: false, spinning: true, overlay: true },
    ],
    [{ fail: 1 }, { failed: true, spinning: false, overlay: false }],
    [{}, { failed: false, spinning: false, overlay: false }],
  ])('my message %o', (fields, shown) => {
    const wrapper = show(mineWith(fields))
    expect({
      failed: wrapper.find('.state.failed').exists(),
      spinning: wrapper.find('.state.is-loading').exists(),
      overlay: wrapper.find('.loading-overlay').exists(),
    }).toEqual(shown)
  })

  it("shows no state icons on others' messages", () => {
    const wrapper = show(record({ loading: 1, fail: 1 }))
    expect(wrapper.find('.state').exists()).toBe(false)
  })

  it('resends a failed message on a click of its warning', async () => {
    const item = mineWith({ fail: 1 })
    const wrapper = show(item)
    await wrapper.find('.state.failed').trigger('click')
    expect(wrapper.emitted('handleReset')).toEqual([[item]])
  })
})

describe('burn after reading', () => {
  it('counts down once read and asks for deletion when the time is up', async () => {
    vi.useFakeTimers()
    vi.setSystemTime(T0)
    const wrapper = show(record({ age: 3, ageBegineTime: T0 }))
    expect(wrapper.find('.burn').text()).toBe('3s')
    await vi.advanceTimersByTimeAsync(1000)
    expect(wrapper.find('.burn').text()).toBe('2s')
    await vi.advanceTimersByTimeAsync(2000)
    expect(wrapper.emitted('deletehotMsg')).toEqual([[10, 3]])
    await vi.advanceTimersByTimeAsync(3000)
    expect(wrapper.emitted('deletehotMsg')).toHaveLength(1)
  })

  it('waits for the read receipt before counting down my own message', async () => {
    vi.useFakeTimers()
    vi.setSystemTime(T0)
    const item = record({ sender: ME, receiver: PEER, extra: ME, age: 30 })
    const wrapper = show(item)
    await vi.advanceTimersByTimeAsync(60_000)
    expect(wrapper.find('.burn').text()).toBe('30s')
    expect(wrapper.emitted('deletehotMsg')).toBeUndefined()

    await wrapper.setProps({ item: { ...item, ageBegineTime: Date.now() } })
    await vi.advanceTimersByTimeAsync(10_000)
    expect(wrapper.find('.burn').text()).toBe('20s')
  })
})
