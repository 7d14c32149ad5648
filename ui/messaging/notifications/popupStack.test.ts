import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { siteinfo } from '@/shell/siteinfo'
import { watch } from 'vue'
import { POPUP_MS, clearPopups, dismissPopup, popups, showPopup, shownPopups } from './popupStack'

beforeEach(() => vi.useFakeTimers())
afterEach(() => {
  clearPopups()
  vi.useRealTimers()
})

const notice = (title: string) => ({ title, body: `${title} 说`, avatar: '/a.png', route: null, conversationId: title })

describe('pop-up stack', () => {
  it('shows at most three, the newest below, dropping the oldest', () => {
    for (const title of ['一', '二', '三', '四']) showPopup(notice(title))
    expect(popups.map((p) => p.title)).toEqual(['二', '三', '四'])
  })

  it('removes each card 6000 ms after it was added, and a dismissed one at once', () => {
    showPopup(notice('一'))
    vi.advanceTimersByTime(2000)
    const second = showPopup(notice('二'))!
    vi.advanceTimersByTime(POPUP_MS - 2000)
    expect(popups.map((p) => p.title)).toEqual(['二'])
    dismissPopup(second.uid)
    expect(popups).toEqual([])
  })

  it('a burst of notices reaches the view once a frame, as the newest three', () => {
    vi.advanceTimersByTime(100)
    const drawn: string[][] = []
    const stop = watch(shownPopups, (list) => drawn.push(list.map((p) => p.title)), { flush: 'sync' })
    for (let i = 1; i <= 50; i++) showPopup(notice(String(i)))
    expect(drawn).toEqual([])
    vi.advanceTimersByTime(100)
    stop()
    expect(drawn).toEqual([['48', '49', '50']])
  })

  it('a dismissed card leaves the view at once', () => {
    const first = showPopup(notice('一'))!
    showPopup(notice('二'))
    vi.advanceTimersByTime(100)
    dismissPopup(first.uid)
    expect(shownPopups.value.map((p) => p.title)).toEqual(['二'])
  })

  it('ignores a notice without title and fills in the rest', () => {
    expect(showPopup({ body: 'x' })).toBeNull()
    const item = showPopup({ title: '李四' })!
    expect(item).toMatchObject({ avatar: siteinfo.logo, body: '您收到一条新消息', route: null, time: '刚刚' })
    expect(item.uid).toMatch(/^msg-\d+-[0-9a-f]+$/)
    expect(showPopup(notice('7'))!.uid).toMatch(/^7-\d+-[0-9a-f]+$/)
  })
})
