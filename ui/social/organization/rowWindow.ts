// Which rows of a long list of equal-height rows are worth rendering: those in view and a margin.
import { computed, onBeforeUnmount, onMounted, ref, type Ref } from 'vue'

export interface RowRange {
  /** Index of the first row rendered. */
  first: number
  /** Index past the last row rendered. */
  end: number
}

export function rowRange(scrollTop: number, viewport: number, count: number, rowHeight: number, margin: number): RowRange {
  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - margin)
  const end = Math.min(count, Math.ceil((scrollTop + viewport) / rowHeight) + margin)
  return { first, end: Math.max(first, end) }
}

/** Tracks the scroller's position and height; `range` follows `count`. */
export function useRowWindow(scroller: Ref<HTMLElement | null>, count: () => number, rowHeight: number, margin = 10) {
  const scrollTop = ref(0)
  const viewport = ref(window.innerHeight)
  const range = computed(() => rowRange(scrollTop.value, viewport.value, count(), rowHeight, margin))
  const resized = new ResizeObserver(([entry]) => {
    if (entry && entry.contentRect.height > 0) viewport.value = entry.contentRect.height
  })
  onMounted(() => scroller.value && resized.observe(scroller.value))
  onBeforeUnmount(() => resized.disconnect())

  function onScroll() {
    scrollTop.value = scroller.value?.scrollTop ?? 0
  }
  function toTop() {
    if (scroller.value) scroller.value.scrollTop = 0
    scrollTop.value = 0
  }
  return { range, onScroll, toTop }
}
