import 'fake-indexeddb/auto'
import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ReplyService } from '@/db'
import { confirmed, mountComposer, PEER, sends, service, signIn, type, type Wrapper } from '../composer.testing'

const LABELS = ['5秒', '10秒', '30秒', '一分钟', '5分钟', '10分钟', '30分钟', '1小时', '6小时', '一天', '一周', '15天', '30天', '关']

async function withEntry(age = 0) {
  const me = await signIn()
  await ReplyService.insert([{ sender: PEER, receiver: me, action: '0', type: 'chat', name: '李四', age }])
}

const entryAge = async () => Number((await ReplyService.getTable({ sender: PEER }))[0].age)
const button = (wrapper: Wrapper) => wrapper.find('[title="焚毁"]')
const placeholder = (wrapper: Wrapper) => wrapper.find('.me-editor-placeholder')

async function choose(wrapper: Wrapper, label: string) {
  await button(wrapper).trigger('click')
  const option = wrapper.findAll('.burn-option').find((o) => o.text() === label)
  await option!.trigger('click')
  await flushPromises()
}

describe('burn after reading', () => {
  it('offers the fourteen times in order', async () => {
    await withEntry()
    service()
    const wrapper = mountComposer()
    await button(wrapper).trigger('click')
    expect(wrapper.findAll('.burn-option').map((o) => o.text())).toEqual(LABELS)
    wrapper.unmount()
  })

  it.each([
    ['5秒', 5, '将在5秒后删除'],
    ['一分钟', 60, '将在一分钟后删除'],
    ['30天', 2592000, '将在30天后删除'],
    ['关', 0, null],
  ])('"%s" stores %i in the entry and shows its placeholder at once', async (label, age, text) => {
    await withEntry()
    const calls = service()
    const wrapper = mountComposer()
    await choose(wrapper, label)
    await vi.waitFor(async () => expect(await entryAge()).toBe(age))
    await flushPromises()
    expect(wrapper.find('.burn-sheet').exists()).toBe(false)
    expect(button(wrapper).classes('burning')).toBe(age > 0)
    if (text) expect(placeholder(wrapper).text()).toBe(text)
    else expect(placeholder(wrapper).exists()).toBe(false)
    await type(wrapper, 'secret')
    await wrapper.find('.composer-send').trigger('click')
    await confirmed()
    expect(sends(calls)[0].body?.age).toBe(age > 0 ? age : undefined)
    wrapper.unmount()
  })

  it('a click while burning switches it off without offering the times', async () => {
    await withEntry(30)
    service()
    const wrapper = mountComposer({ reply: { age: 30 }, placeholder: '将在30秒后删除' })
    expect(button(wrapper).classes('burning')).toBe(true)
    expect(placeholder(wrapper).text()).toBe('将在30秒后删除')
    await button(wrapper).trigger('click')
    expect(wrapper.find('.burn-sheet').exists()).toBe(false)
    await vi.waitFor(async () => expect(await entryAge()).toBe(0))
    await flushPromises()
    expect(button(wrapper).classes('burning')).toBe(false)
    expect(placeholder(wrapper).exists()).toBe(false)
    wrapper.unmount()
  })
})
