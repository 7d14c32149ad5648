// How many tiles of a long grid are drawn: the rest join a batch per frame, so opening a
// group of thousands never blocks the page in one long task.
import { onBeforeUnmount, ref, watch, type Ref } from 'vue'

export const GROW_STEP = 100

export interface FrameClock {
  request(run: () => void): number
  cancel(handle: number): void
}

const animationFrames: FrameClock = {
  request: (run) => requestAnimationFrame(run),
  cancel: (handle) => cancelAnimationFrame(handle),
}

/** A count that starts at `first` and rises by `step` each frame until it covers `total()`. */
export function useGrowingCount(total: () => number, first: number, step = GROW_STEP, clock = animationFrames): Ref<number> {
  const count = ref(first)
  let pending: number | null = null
  const grow = () => {
    pending = null
    if (count.value >= total()) return
    count.value = Math.min(count.value + step, total())
    if (count.value < total()) pending = clock.request(grow)
  }
  watch(
    total,
    () => {
      if (pending === null && count.value < total()) pending = clock.request(grow)
    },
    { immediate: true },
  )
  onBeforeUnmount(() => {
    if (pending !== null) clock.cancel(pending)
  })
  return count
}
