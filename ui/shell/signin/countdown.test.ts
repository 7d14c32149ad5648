import { mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, nextTick } from 'vue'
import { useCodeCountdown } from './countdown'

function mountCountdown() {
  let api!: ReturnType<typeof useCodeCountdown>
  const wrapper = mount(
    defineComponent({
      setup() {
        api = useCodeCountdown()
        return () => null
      },
    }),
  )
  return { api, wrapper }
}

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('useCodeCountdown', () => {
  it('counts down once per second from 60 and then restores the caption', async () => {
    const { api } = mountCountdown()
    expect(api.caption.value).toBe('获取验证码')
    expect(api.running.value).toBe(false)

    api.start()
    expect(api.caption.value).toBe('获取验证码(60)')
    expect(api.running.value).toBe(true)

    vi.advanceTimersByTime(1000)
    expect(api.caption.value).toBe('获取验证码(59)')
    vi.advanceTimersByTime(58_000)
    expect(api.caption.value).toBe('获取验证码(1)')
    expect(api.running.value).toBe(true)

    vi.advanceTimersByTime(1000)
    await nextTick()
    expect(api.caption.value).toBe('获取验证码')
    expect(api.running.value).toBe(false)
    expect(vi.getTimerCount()).toBe(0)
  })

  it('stops its timer when the page goes away', () => {
    const { api, wrapper } = mountCountdown()
    api.start()
    wrapper.unmount()
    expect(vi.getTimerCount()).toBe(0)
  })
})
