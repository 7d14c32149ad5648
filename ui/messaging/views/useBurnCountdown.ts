// Ticks once per second while a read burn-after-reading message counts down,
// and reports once when its time is up.
import { computed, onBeforeUnmount, ref, watch, type Ref } from 'vue'
import { burnedOut, burnText, remainingSeconds, type BurnState } from './burn'

export function useBurnCountdown(item: Ref<BurnState>, onBurned: () => void) {
  const now = ref(Date.now())
  let timer: ReturnType<typeof setInterval> | undefined
  let reported = false

  const remaining = computed(() => remainingSeconds(item.value, now.value))
  const text = computed(() => burnText(remaining.value))

  function stop(): void {
    clearInterval(timer)
    timer = undefined
  }

  function tick(): void {
    now.value = Date.now()
    if (!burnedOut(remaining.value)) return
    stop()
    if (reported) return
    reported = true
    onBurned()
  }

  watch(
    () => Number(item.value.age) > 0 && Number(item.value.ageBegineTime) > 0,
    (counting) => {
      if (!counting || timer !== undefined) return
      timer = setInterval(tick, 1000)
      tick()
    },
    { immediate: true },
  )
  onBeforeUnmount(stop)

  return { text }
}
