// The in-app pop-up cards: at most three, each for 6000 ms, newest at the bottom.
import { shallowRef } from 'vue'
import { siteinfo } from '@/shell/siteinfo'
import type { ConversationRoute, ResolvedNotice } from './resolve'

export const MAX_POPUPS = 3
export const POPUP_MS = 6000
// A timer, not an animation frame: frames stop in a hidden or covered window, and a request
// pending there would hold every later card back.
export const POPUP_FRAME_MS = 16

export interface PopupItem {
  uid: string
  avatar: string
  title: string
  body: string
  route: ConversationRoute | null
  time: string
}

// `popups` is the live stack; the view draws `shownPopups`, copied from it at most once a frame, because a
// burst of messages would otherwise lay the cards out (and animate them) once per message.
export const popups: PopupItem[] = []
export const shownPopups = shallowRef<readonly PopupItem[]>([])
const timers = new Map<string, ReturnType<typeof setTimeout>>()
let frameRequested = false

function publish(): void {
  if (frameRequested) return
  frameRequested = true
  const copy = () => {
    frameRequested = false
    shownPopups.value = [...popups]
  }
  setTimeout(copy, POPUP_FRAME_MS)
}

export function dismissPopup(uid: string): void {
  const timer = timers.get(uid)
  if (timer !== undefined) clearTimeout(timer)
  timers.delete(uid)
  const index = popups.findIndex((item) => item.uid === uid)
  if (index >= 0) {
    popups.splice(index, 1)
    publish()
  }
  // A closed card leaves at once: still on screen, it could be clicked a second time.
  if (shownPopups.value.some((item) => item.uid === uid)) shownPopups.value = shownPopups.value.filter((item) => item.uid !== uid)
}

const hex = () => Math.floor(Math.random() * 0x100000000).toString(16)

export function showPopup(notice: Partial<ResolvedNotice> & { time?: string }): PopupItem | null {
  if (!notice.title) return null
  const item: PopupItem = {
    uid: `${notice.conversationId || 'msg'}-${Date.now()}-${hex()}`,
    avatar: notice.avatar || siteinfo.logo,
    title: notice.title,
    body: notice.body || '您收到一条新消息',
    route: notice.route ?? null,
    time: notice.time || '刚刚',
  }
  while (popups.length >= MAX_POPUPS) dismissPopup(popups[0].uid)
  popups.push(item)
  publish()
  timers.set(
    item.uid,
    setTimeout(() => dismissPopup(item.uid), POPUP_MS),
  )
  return item
}

export function clearPopups(): void {
  for (const item of [...popups]) dismissPopup(item.uid)
  frameRequested = false
  shownPopups.value = []
}
