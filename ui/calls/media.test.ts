import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { landed, webRtcAvailable } from '@/shell/features'
import { callMedia } from './media'
import { installNativeRtc, isNativeStream, NativePeerConnection } from './native'
import { installFakeRtcHost, removeFakeRtcHost, type FakeRtcHost } from './native/rtcHost.testing'

// The browser's own capture, the layer below the seam when no host engine is installed.
const browserStream = { id: 'browser-stream' }
const browserDevices = [{ deviceId: 'web-mic', kind: 'audioinput', label: '', groupId: '' }]
const mediaDevices = { getUserMedia: vi.fn(async () => browserStream), enumerateDevices: vi.fn(async () => browserDevices) }

let host: FakeRtcHost

beforeEach(() => {
  host = installFakeRtcHost()
  Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: mediaDevices })
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(() => {
  removeFakeRtcHost()
  for (const name of ['RTCPeerConnection', 'RTCSessionDescription', 'RTCIceCandidate', 'MediaStream'] as const) {
    delete (window as unknown as Record<string, unknown>)[name]
  }
  delete (navigator as unknown as Record<string, unknown>).mediaDevices
  vi.restoreAllMocks()
  mediaDevices.getUserMedia.mockClear()
})

describe('installing the host engine', () => {
  it('gives a host page without WebRTC an RTCPeerConnection and offers calls', async () => {
    delete (navigator as unknown as Record<string, unknown>).mediaDevices
    expect(landed('calls')).toBe(false)

    expect(await installNativeRtc()).toBe(true)

    expect(window.RTCPeerConnection).toBe(NativePeerConnection)
    expect([webRtcAvailable(), landed('calls'), landed('groupCalls')]).toEqual([true, true, true])
    expect(host.calls.map((c) => c.cmd)).toEqual(['rtc|devices'])
  })

  it('leaves calls hidden when the host has no engine', async () => {
    host.answer('rtc|devices', () => {
      throw '通话引擎不可用：缺少 GStreamer 插件 webrtcbin'
    })
    delete (navigator as unknown as Record<string, unknown>).mediaDevices

    expect(await installNativeRtc()).toBe(false)

    expect(window.RTCPeerConnection).toBeUndefined()
    expect(landed('calls')).toBe(false)
  })

  it.each([
    ['outside the host', () => removeFakeRtcHost()],
    ['where the web engine has WebRTC', () => void (window.RTCPeerConnection = class {} as unknown as typeof RTCPeerConnection)],
  ])('does nothing %s', async (_name, arrange) => {
    arrange()
    expect(await installNativeRtc()).toBe(false)
    expect(host.calls).toEqual([])
  })

  it("makes `new MediaStream` of host tracks a host stream and leaves the web engine's own", async () => {
    class WebKitStream {
      constructor(readonly tracks: unknown[] = []) {}
    }
    ;(window as unknown as Record<string, unknown>).MediaStream = WebKitStream
    await installNativeRtc()
    const track = (await callMedia.getUserMedia({ audio: true })).getTracks()[0]

    expect(isNativeStream(new MediaStream([track]))).toBe(true)
    expect(new MediaStream()).toBeInstanceOf(WebKitStream)
  })
})

describe('the calls media seam', () => {
  it("uses the browser's capture without the host engine", async () => {
    expect(await callMedia.getUserMedia({ audio: true })).toBe(browserStream)
    expect(await callMedia.enumerateDevices()).toBe(browserDevices)
    expect(host.calls).toEqual([])
  })

  it.each<[string, MediaStreamConstraints, unknown]>([
    ['voice', { audio: true }, { audio: true, video: false }],
    ['video', { audio: true, video: true }, { audio: true, video: true }],
    ['a chosen microphone', { audio: { deviceId: { exact: 'mic-1' } } }, { audio: { deviceId: 'mic-1' }, video: false }],
    ['a preferred camera', { video: { deviceId: 'cam-1', width: 640 } }, { audio: false, video: { deviceId: 'cam-1' } }],
    ['constraints without a device', { video: { width: 640 } }, { audio: false, video: true }],
  ])('opens %s on the host once it is installed', async (_name, constraints, opened) => {
    await installNativeRtc()
    const stream = await callMedia.getUserMedia(constraints)
    expect(host.argsOf('rtc|media_open')).toEqual([opened])
    expect(isNativeStream(stream)).toBe(true)
    expect(mediaDevices.getUserMedia).not.toHaveBeenCalled()
  })

  it("lists the host's devices and fails with the host's reason", async () => {
    await installNativeRtc()
    expect((await callMedia.enumerateDevices()).map((d) => [d.kind, d.deviceId, d.label])).toEqual([
      ['audioinput', 'mic-1', '测试麦克风'],
      ['videoinput', 'cam-1', '测试摄像头'],
    ])
    await expect(callMedia.getUserMedia({ audio: { deviceId: { exact: 'gone' } } })).rejects.toThrow('无法打开设备：gone')
  })
})
