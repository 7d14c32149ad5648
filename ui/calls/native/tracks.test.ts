import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nativeGetUserMedia } from './nativeMedia'
import { installFakeRtcHost, removeFakeRtcHost, settle, type FakeRtcHost } from './rtcHost.testing'
import { NativeMediaStream } from './tracks'

let host: FakeRtcHost

beforeEach(() => {
  host = installFakeRtcHost()
})
afterEach(() => removeFakeRtcHost())

describe('a host track', () => {
  it('switches and stops on the host, and ends without an event when the page stops it', async () => {
    const stream = await nativeGetUserMedia({ audio: true, video: { deviceId: { exact: 'cam-1' } } })
    const [audio, video] = stream.getTracks()
    const ended = vi.fn()
    audio.addEventListener('ended', ended)

    audio.enabled = false
    audio.enabled = false
    video.enabled = false
    audio.stop()
    audio.enabled = true
    await settle()

    expect(host.calls.filter((c) => c.cmd !== 'rtc|media_open').map((c) => [c.cmd, c.args])).toEqual([
      ['rtc|track_enable', { trackId: audio.id, enabled: false }],
      ['rtc|track_enable', { trackId: video.id, enabled: false }],
      ['rtc|track_stop', { trackId: audio.id }],
    ])
    expect([audio.readyState, audio.enabled, video.readyState]).toEqual(['ended', true, 'live'])
    expect(ended).not.toHaveBeenCalled()
    expect(video.getSettings()).toEqual({ deviceId: 'cam-1' })
    expect(stream.active).toBe(true)
  })

  it('ends with an event when the host ends it (device lost)', async () => {
    const stream = await nativeGetUserMedia({ audio: true })
    const [track] = stream.getTracks()
    const seen: string[] = []
    track.onended = () => seen.push('onended')
    track.addEventListener('ended', () => seen.push('listener'))

    host.send({ type: 'ended', trackId: track.id })
    host.send({ type: 'ended', trackId: track.id })

    expect(seen).toEqual(['onended', 'listener'])
    expect(track.readyState).toBe('ended')
    expect(stream.active).toBe(false)
  })
})

describe('a host stream', () => {
  it('holds each track once and tells its watchers of changes the page makes', async () => {
    const [audio, video] = (await nativeGetUserMedia({ audio: true, video: true })).getTracks()
    const stream = new NativeMediaStream([audio])
    const changes = vi.fn()
    stream.watchTracks(changes)

    stream.addTrack(video)
    stream.addTrack(video)
    stream.removeTrack(audio)

    expect(stream.getTracks()).toEqual([video])
    expect([stream.getAudioTracks(), stream.getVideoTracks(), stream.getTrackById(video.id)]).toEqual([[], [video], video])
    expect(changes).toHaveBeenCalledTimes(2)
  })
})
