import { afterEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import { bus } from '@/shell/bus'
import GroupAvatar from './GroupAvatar.vue'
import { groupAvatars, type MosaicTicket } from './groupAvatar'
import type { Mosaic } from './mosaic'

/** Requests answered by the test: `answer(i, mosaic)` settles the i-th. */
function answeredRequests() {
  const settle: ((m: Mosaic) => void)[] = []
  const request = vi.spyOn(groupAvatars, 'request').mockImplementation(() => {
    const mosaic = new Promise<Mosaic>((resolve) => settle.push(resolve))
    return { mosaic, promote: () => undefined, cancel: () => undefined } satisfies MosaicTicket
  })
  return { request, answer: (i: number, m: Mosaic) => settle[i](m) }
}

enableAutoUnmount(afterEach)
afterEach(() => vi.restoreAllMocks())

describe('a group avatar', () => {
  it('shows nine grey squares, then the drawn mosaic', async () => {
    const { request, answer } = answeredRequests()
    const view = mount(GroupAvatar, { props: { groupId: 7, size: 40 } })
    expect(view.attributes('data-state')).toBe('loading')
    const box = view.element as HTMLElement
    expect(box.style.backgroundImage.match(/linear-gradient/g)).toHaveLength(9)
    expect(box.style.backgroundPosition.split(',')).toHaveLength(9)
    expect(view.findAll('img')).toHaveLength(0)
    expect(request).toHaveBeenCalledWith(7)

    answer(0, { kind: 'image', url: 'blob:g7' })
    await flushPromises()
    expect(view.attributes('data-state')).toBe('image')
    expect(view.findAll('img').map((i) => i.attributes('src'))).toEqual(['blob:g7'])
    expect(box.style.backgroundImage).toBe('')
  })

  it('lays the avatars out as images when the canvas failed; a broken one leaves its grey square', async () => {
    const { answer } = answeredRequests()
    const view = mount(GroupAvatar, { props: { groupId: 7 } })
    answer(0, { kind: 'grid', urls: ['u1', 'u2', 'u3'] })
    await flushPromises()
    expect(view.attributes('data-state')).toBe('grid')
    expect(view.findAll('.group-tile')).toHaveLength(3)
    await view.findAll('img')[1].trigger('error')
    const tiles = view.findAll('.group-tile')
    expect(tiles.map((t) => t.find('img').exists())).toEqual([true, false, true])
  })

  it('a mosaic already made is shown at once, without asking again', () => {
    const { request } = answeredRequests()
    vi.spyOn(groupAvatars, 'cached').mockReturnValue({ kind: 'image', url: 'blob:made' })
    const view = mount(GroupAvatar, { props: { groupId: 7 } })
    expect(view.find('img').attributes('src')).toBe('blob:made')
    expect(request).not.toHaveBeenCalled()
  })

  it('asks again when its members change, and only then', async () => {
    const { request, answer } = answeredRequests()
    const view = mount(GroupAvatar, { props: { groupId: 7 } })
    answer(0, { kind: 'image', url: 'blob:old' })
    await flushPromises()
    bus.emit('refreshGroupMember', { id: 8 })
    expect(request).toHaveBeenCalledTimes(1)
    bus.emit('refreshGroupMember', { id: 7 })
    expect(request).toHaveBeenCalledTimes(2)
    await nextTick()
    expect(view.attributes('data-state')).toBe('loading')
    answer(1, { kind: 'image', url: 'blob:new' })
    await flushPromises()
    expect(view.find('img').attributes('src')).toBe('blob:new')
  })
})
