import { computed, onBeforeUnmount, ref } from 'vue'

export const CODE_WAIT_SECONDS = 60
export const CODE_BUTTON_TEXT = '获取验证码'

// The verification-code button: once started it stays disabled for `seconds`,
// its caption counting down once per second.
export function useCodeCountdown(seconds = CODE_WAIT_SECONDS) {
  const remaining = ref(0)
  let timer: ReturnType<typeof setInterval> | undefined

  function stop() {
    if (timer !== undefined) clearInterval(timer)
    timer = undefined
    remaining.value = 0
  }

  function start() {
    stop()
    remaining.value = seconds
    timer = setInterval(() => {
      remaining.value -= 1
      if (remaining.value <= 0) stop()
    }, 1000)
  }

  onBeforeUnmount(stop)

  const running = computed(() => remaining.value > 0)
  const caption = computed(() => (running.value ? `${CODE_BUTTON_TEXT}(${remaining.value})` : CODE_BUTTON_TEXT))
  return { running, caption, start }
}
