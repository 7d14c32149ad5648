import { describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { mount } from '@vue/test-utils'
import { useGrowingCount, type FrameClock } from './growingCount'

function manualClock() {
  const queued = new Map<number, () => void>()
  let next = 0
  const clock: FrameClock = {
    request: (run) => (queued.set(++next, run), next),
    cancel: (handle) => void queued.delete(handle),
  }
  const frame = () => {
    const runs = [...queued.values()]
    queued.clear()
    runs.forEach((run) => run())
  }
  return { clock, frame, waiting: () => queued.size }
}

function host(total: ReturnType<typeof ref<number>>, clock: FrameClock) {
  let count!: ReturnType<typeof useGrowingCount>
  const wrapper = mount(
    defineComponent({
      setup() {
        count = useGrowingCount(() => total.value ?? 0, 19, 100, clock)
        return () => h('div')
      },
    }),
  )
  return { wrapper, count: () => count.value }
}

describe('useGrowingCount', () => {
  it('draws a batch per frame up to the whole list, then asks for no more frames', async () => {
    const { clock, frame, waiting } = manualClock()
    const total = ref(250)
    const { count } = host(total, clock)
    const seen = [count()]
    while (waiting() > 0) {
      frame()
      seen.push(count())
    }
    expect(seen).toEqual([19, 119, 219, 250])
    // A longer list (more members arrived) grows again from where it stood.
    total.value = 300
    await nextTick()
    frame()
    expect(count()).toBe(300)
    expect(waiting()).toBe(0)
  })

  it('stops asking for frames once the grid is gone', () => {
    const { clock, waiting } = manualClock()
    const { wrapper } = host(ref(5000), clock)
    expect(waiting()).toBe(1)
    wrapper.unmount()
    expect(waiting()).toBe(0)
  })
})
