// Which rows of a long list are worth rendering: those in view and a margin around them.
import { computed, onBeforeUnmount, onMounted, ref, type Ref } from 'vue'

export interface RowRange {
  /** Index of the first row rendered. */
  first: number
  /** Index past the last row rendered. */
  end: number
}

/** Rows of one height. */
export function rowRange(scrollTop: number, viewport: number, count: number, rowHeight: number, margin: number): RowRange {
  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - margin)
  const end = Math.min(count, Math.ceil((scrollTop + viewport) / rowHeight) + margin)
  return { first, end: Math.max(first, end) }
}

/** Index of the first of the ascending `tops` at or past `y` (`tops.length` when none is). */
function firstAtOrPast(tops: readonly number[], y: number): number {
  let low = 0
  let high = tops.length
  while (low < high) {
    const middle = (low + high) >> 1
    if (tops[middle]! < y) low = middle + 1
    else high = middle
  }
  return low
}

/**
 * Rows of several heights: row `i` starts at `tops[i]` and the last entry of `tops` is where the
 * list ends, so `tops` holds one entry more than there are rows.
 */
export function rangeOfTops(tops: readonly number[], scrollTop: number, viewport: number, margin: number): RowRange {
  const count = Math.max(0, tops.length - 1)
  const atTop = firstAtOrPast(tops, scrollTop)
  const firstSeen = atTop < tops.length && tops[atTop] === scrollTop ? atTop : atTop - 1
  const first = Math.min(count, Math.max(0, firstSeen - margin))
  const end = Math.min(count, firstAtOrPast(tops, scrollTop + viewport) + margin)
  return { first, end: Math.max(first, end) }
}

/**
 * Tracks the scroller's position and height; `range` is what `rangeAt` answers for them and
 * follows whatever else `rangeAt` reads reactively.
 */
export function useRowWindow(scroller: Readonly<Ref<HTMLElement | null>>, rangeAt: (scrollTop: number, viewport: number) => RowRange) {
  const scrollTop = ref(0)
  const viewport = ref(window.innerHeight)
  const range = computed(() => rangeAt(scrollTop.value, viewport.value))
  const resized = new ResizeObserver(([entry]) => {
    if (entry && entry.contentRect.height > 0) viewport.value = entry.contentRect.height
  })
  onMounted(() => scroller.value && resized.observe(scroller.value))
  onBeforeUnmount(() => resized.disconnect())

  function onScroll() {
    scrollTop.value = scroller.value?.scrollTop ?? 0
  }
  /** Scrolls to `top` and renders what is there without waiting for the scroll event. */
  function scrollTo(top: number) {
    if (scroller.value) scroller.value.scrollTop = top
    scrollTop.value = scroller.value?.scrollTop ?? top
  }
  return { range, onScroll, scrollTo }
}
