// Keeps a native video view of the host over a page element: its viewport rectangle, whether it
// shows, and the stream's current video track. At most one placement per animation frame, and
// only when something changed.
import { rtc, type PageRect, type ViewPlacement } from './rtcCommands'
import type { NativeMediaStream } from './tracks'

let views = 0
const report = (what: string) => (e: unknown) => console.error(what, e)

function shows(element: HTMLElement, rect: DOMRect): boolean {
  if (!element.isConnected || rect.width <= 0 || rect.height <= 0) return false
  return typeof element.checkVisibility === 'function' ? element.checkVisibility({ visibilityProperty: true }) : true
}

/** The part of each rectangle that lies over the view, those that miss it left out. */
export function holesOver(view: PageRect, above: readonly PageRect[]): PageRect[] {
  const holes: PageRect[] = []
  for (const r of above) {
    const x = Math.max(view.x, r.x)
    const y = Math.max(view.y, r.y)
    const width = Math.min(view.x + view.width, r.x + r.width) - x
    const height = Math.min(view.y + view.height, r.y + r.height) - y
    if (width > 0 && height > 0) holes.push({ x, y, width, height })
  }
  return holes
}

// The page's parts over a video (buttons, names, the timer) carry `data-above-video` and are looked
// for in the view's stage; what floats over the whole page (pop-ups marked `data-above-video="page"`,
// toasts, menus, dialogs and their masks) anywhere. The native view, drawn above the page, leaves
// them uncovered.
const FLOATING = '[data-above-video="page"], .el-message, .el-notification, .el-popper, .el-overlay'

function aboveVideo(element: HTMLElement): PageRect[] {
  const stage = element.closest('[data-video-stage]') ?? document.body
  const parts = new Set([...stage.querySelectorAll<HTMLElement>('[data-above-video]'), ...document.querySelectorAll<HTMLElement>(FLOATING)])
  const rects: PageRect[] = []
  for (const part of parts) {
    // The box a view lies in is no part over it.
    if (part.contains(element)) continue
    const r = part.getBoundingClientRect()
    if (shows(part, r)) rects.push({ x: r.left, y: r.top, width: r.width, height: r.height })
  }
  return rects
}

/** Shows the stream's video over `element` until the answer is called. */
export function showNativeVideo(element: HTMLElement, stream: NativeMediaStream, fit: ViewPlacement['fit'] = 'cover'): () => void {
  let viewId = ''
  let placedTrack: string | null = null
  let sent = ''
  let frame: number | null = null
  // Scrolled out of sight (or not yet known): IntersectionObserver tells.
  let intersecting = true

  const remove = () => {
    if (placedTrack !== null) rtc.viewRemove(viewId).catch(report('通话视频视图移除失败'))
    placedTrack = null
    sent = ''
  }

  const place = () => {
    frame = null
    const track = stream.getVideoTracks().find((t) => t.readyState === 'live') ?? stream.getVideoTracks()[0]
    if (placedTrack !== null && placedTrack !== track?.id) remove()
    if (!track) return
    if (placedTrack === null) viewId = `video-view-${++views}`
    const rect = element.getBoundingClientRect()
    const box = { x: Math.round(rect.left), y: Math.round(rect.top), width: Math.round(rect.width), height: Math.round(rect.height) }
    const placement: ViewPlacement = {
      viewId,
      trackId: track.id,
      ...box,
      visible: intersecting && shows(element, rect),
      mirror: track.source === 'local',
      fit,
      holes: holesOver(box, aboveVideo(element)),
    }
    const key = JSON.stringify(placement)
    if (key === sent) return
    sent = key
    placedTrack = track.id
    rtc.viewPlace(placement).catch(report('通话视频视图放置失败'))
  }

  const schedule = () => {
    frame ??= requestAnimationFrame(place)
  }

  const resized = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(schedule)
  resized?.observe(element)
  const seen =
    typeof IntersectionObserver === 'undefined'
      ? null
      : new IntersectionObserver((entries) => {
          intersecting = entries[entries.length - 1]?.isIntersecting ?? intersecting
          schedule()
        })
  seen?.observe(element)
  // A dragged or shrunk window, v-show and the like change a style or class somewhere above the element.
  const restyled = new MutationObserver(schedule)
  // Parts over the video come and go (the accept button once answered): child lists too.
  restyled.observe(document.body, { attributes: true, childList: true, subtree: true, attributeFilter: ['style', 'class'] })
  // Any ancestor's scroll or a finished transition can move the element without resizing it.
  const moved = { capture: true, passive: true }
  window.addEventListener('resize', schedule)
  document.addEventListener('scroll', schedule, moved)
  document.addEventListener('transitionend', schedule, moved)
  const unwatch = stream.watchTracks(schedule)
  schedule()

  return () => {
    if (frame !== null) cancelAnimationFrame(frame)
    frame = null
    resized?.disconnect()
    seen?.disconnect()
    restyled.disconnect()
    window.removeEventListener('resize', schedule)
    document.removeEventListener('scroll', schedule, moved)
    document.removeEventListener('transitionend', schedule, moved)
    unwatch()
    remove()
  }
}
