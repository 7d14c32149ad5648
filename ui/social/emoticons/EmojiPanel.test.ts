import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { freshDatabase } from '@/db/database.testing'
import { emoJSON, emojReplace } from '@/messaging/model'
import { bus } from '@/shell/bus'
import EmojiPanel from './EmojiPanel.vue'
import { insertEmoticonItem, stickerUrl, subscribeToemoticon } from './packs'

vi.mock('@/net/api/emoticons', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  emoticonMall: async () => ({ code: 200, data: [] }),
}))

const mountPanel = async () => {
  const wrapper = mount(EmojiPanel, { attachTo: document.body, global: { stubs: { teleport: true } } })
  await flushPromises()
  return wrapper
}

describe('emoji panel', () => {
  beforeEach(async () => {
    await freshDatabase()
    await subscribeToemoticon({ id: 5, name: '兔子', type: 0 })
    await insertEmoticonItem([
      { id: 51, emoticonId: 5, name: '跳', type: 0 },
      { id: 52, emoticonId: 5, name: '睡', type: 1 },
    ])
  })

  it('offers every built-in emoji in table order, each carrying its token', async () => {
    const wrapper = await mountPanel()
    const faces = wrapper.findAll('img.face')
    expect(faces.map((f) => f.attributes('data-custom'))).toEqual(emoJSON[0].nodes.map((n) => n.name))
    wrapper.unmount()
  })

  it('hands the editor an image that turns back into its token, then closes', async () => {
    const wrapper = await mountPanel()
    await wrapper.findAll('img.face')[109].trigger('click')
    const [[html]] = wrapper.emitted<[string]>('insertEmoji')!
    expect(emojReplace(`好的${html}`)).toBe('好的{OK}')
    expect(wrapper.emitted('close')).toHaveLength(1)
    wrapper.unmount()
  })

  it("shows a pack's stickers in its tab and sends the picked one", async () => {
    const wrapper = await mountPanel()
    const tabs = wrapper.findAll('img.tab')
    expect(tabs).toHaveLength(2)
    await tabs[1].trigger('click')
    await flushPromises()
    const stickers = wrapper.findAll('img.sticker')
    expect(stickers.map((s) => s.attributes('src'))).toEqual([stickerUrl(51), stickerUrl(52)])
    await stickers[1].trigger('click')
    expect(wrapper.emitted('sendSticker')).toEqual([[{ id: 5, itemId: 52, name: '睡', type: 1 }]])
    wrapper.unmount()
  })

  it('reloads its tabs after a subscription', async () => {
    const wrapper = await mountPanel()
    await subscribeToemoticon({ id: 6, name: '熊', type: 0 })
    bus.emit('refreshEmotion')
    await flushPromises()
    expect(wrapper.findAll('img.tab')).toHaveLength(3)
    wrapper.unmount()
  })

  it('closes on a click outside it', async () => {
    const wrapper = await mountPanel()
    await wrapper.find('.faces').trigger('mousedown')
    expect(wrapper.emitted('close')).toBeUndefined()
    document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    expect(wrapper.emitted('close')).toHaveLength(1)
    wrapper.unmount()
  })
})
