import { enableAutoUnmount, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, ref, shallowRef, type Ref } from 'vue'
import MediaView from './MediaView.vue'
import { nativeGetUserMedia, type NativeMediaStream } from './native'
import { installFakeRtcHost, removeFakeRtcHost, settle, type FakeRtcHost } from './native/rtcHost.testing'

// The layout engine, below the view: where the placeholder sits, and the observers that notice it moved.
const RECT = { left: 100.4, top: 50.6, width: 320, height: 240 }
const resizeObservers: ResizeObserverCallback[] = []
class FakeResizeObserver {
  constructor(callback: ResizeObserverCallback) {
    resizeObservers.push(callback)
  }
  observe() {}
  disconnect() {}
}
const layoutChanged = () => resizeObservers.forEach((notify) => notify([], {} as ResizeObserver))
const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()))

let host: FakeRtcHost
enableAutoUnmount(afterEach)

beforeEach(() => {
  host = installFakeRtcHost()
  vi.stubGlobal('ResizeObserver', FakeResizeObserver)
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const hidden = this.closest('[style*="display: none"]') !== null
    // A window dragged by its style's `left` moves what it holds.
    const shift = Number.parseFloat(this.closest<HTMLElement>('[style*="left"]')?.style.left ?? '') || 0
    return (hidden ? new DOMRect(0, 0, 0, 0) : new DOMRect(RECT.left + shift, RECT.top, RECT.width, RECT.height)) as DOMRect
  })
})
afterEach(() => {
  removeFakeRtcHost()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  resizeObservers.length = 0
})

const placements = () => host.calls.filter((c) => c.cmd === 'rtc|view_place' || c.cmd === 'rtc|view_remove').map((c) => [c.cmd, c.args])

function mountView(stream: Ref<NativeMediaStream>, shown: Ref<boolean>, kind: 'audio' | 'video' = 'video') {
  const Frame = defineComponent(
    () => () =>
      h('div', { style: shown.value ? {} : { display: 'none' } }, [
        h(MediaView, { stream: stream.value as unknown as MediaStream, kind, muted: true }),
      ]),
  )
  return mount(Frame, { attachTo: document.body })
}

describe('a stream of the host engine', () => {
  it('keeps a native view over its placeholder: its rectangle, hidden with its box, moved with its window, removed at the end', async () => {
    const local = await nativeGetUserMedia({ audio: true, video: true })
    const shown = ref(true)
    const wrapper = mountView(shallowRef(local), shown)
    await frame()
    await settle()

    expect(wrapper.find('video').exists()).toBe(false)
    expect(wrapper.find('.native-video').exists()).toBe(true)
    const [video] = local.getVideoTracks()
    const placed = {
      viewId: expect.any(String),
      trackId: video.id,
      x: 100,
      y: 51,
      width: 320,
      height: 240,
      visible: true,
      mirror: true,
      fit: 'cover',
      holes: [],
    }
    expect(placements()).toEqual([['rtc|view_place', placed]])
    const viewId = host.argsOf('rtc|view_place')[0].viewId

    // Two changes in one frame, one placement; an unchanged layout sends nothing.
    window.dispatchEvent(new Event('resize'))
    document.body.dispatchEvent(new Event('scroll'))
    await frame()
    shown.value = false
    await nextTick()
    layoutChanged()
    layoutChanged()
    await frame()
    shown.value = true
    await nextTick()
    layoutChanged()
    await frame()
    wrapper.element.setAttribute('style', 'left: 30px')
    await frame()
    wrapper.unmount()
    await settle()

    expect(placements()).toEqual([
      ['rtc|view_place', placed],
      ['rtc|view_place', { ...placed, x: 0, y: 0, width: 0, height: 0, visible: false }],
      ['rtc|view_place', placed],
      ['rtc|view_place', { ...placed, x: 130 }],
      ['rtc|view_remove', { viewId }],
    ])
  })

  it("moves to the stream's new camera and to a new stream, and shows a peer's video unmirrored", async () => {
    const local = await nativeGetUserMedia({ audio: true, video: true })
    const stream = shallowRef(local)
    mountView(stream, ref(true))
    await frame()
    const [first] = local.getVideoTracks()
    const [second] = (await nativeGetUserMedia({ video: { deviceId: 'cam-1' } })).getVideoTracks()

    local.removeTrack(first)
    local.addTrack(second)
    await frame()
    const peerStream = await remoteStream()
    stream.value = peerStream
    await nextTick()
    await frame()
    await settle()

    const steps = placements().map(([cmd, args]) => [
      cmd,
      (args as { trackId?: string }).trackId ?? 'removed',
      (args as { mirror?: boolean }).mirror,
    ])
    expect(steps).toEqual([
      ['rtc|view_place', first.id, true],
      ['rtc|view_remove', 'removed', undefined],
      ['rtc|view_place', second.id, true],
      ['rtc|view_remove', 'removed', undefined],
      ['rtc|view_place', 'rx-v', false],
    ])
  })

  it('leaves the parts of its stage marked as above the video uncovered, and what floats over the page, not parts of other stages', async () => {
    const local = await nativeGetUserMedia({ video: true })
    const button = { left: 380, top: 250, width: 60, height: 60 } // sticks out past the view's corner
    const toast = { left: 90, top: 40, width: 100, height: 30 }
    vi.mocked(HTMLElement.prototype.getBoundingClientRect).mockImplementation(function (this: HTMLElement) {
      const r = this.classList.contains('el-message') ? toast : this.hasAttribute('data-above-video') ? button : RECT
      return new DOMRect(r.left, r.top, r.width, r.height)
    })
    const Stage = defineComponent(() => () => [
      h('div', { 'data-video-stage': '' }, [
        h(MediaView, { stream: local as unknown as MediaStream, kind: 'video', muted: true }),
        h('button', { 'data-above-video': '' }),
      ]),
      h('button', { 'data-above-video': '', class: 'other-stage' }),
      h('div', { class: 'el-message' }),
    ])
    mount(Stage, { attachTo: document.body })
    await frame()
    await settle()
    expect(host.argsOf('rtc|view_place')[0].holes).toEqual([
      { x: 380, y: 250, width: 40, height: 41 },
      { x: 100, y: 51, width: 90, height: 19 },
    ])
  })

  it("plays no sound itself: the host plays a peer's audio", async () => {
    const wrapper = mountView(shallowRef(await nativeGetUserMedia({ audio: true })), ref(true), 'audio')
    await frame()
    expect(wrapper.find('audio').exists()).toBe(false)
    expect(placements()).toEqual([])
  })
})

// A peer's stream as the native connection hands it out.
async function remoteStream(): Promise<NativeMediaStream> {
  const { NativePeerConnection } = await import('./native')
  host.answer('rtc|peer_create', () => ({
    peerId: 'peer-x',
    states: { signaling: 'stable', connection: 'new', iceConnection: 'new', iceGathering: 'new' },
  }))
  const peer = new NativePeerConnection()
  await settle()
  const got = new Promise<NativeMediaStream>((resolve) => (peer.ontrack = (event) => resolve(event.streams[0] as NativeMediaStream)))
  host.send({ peerId: 'peer-x', type: 'track', track: { id: 'rx-v', kind: 'video', label: '远端' }, streamIds: ['s'] })
  return got
}
