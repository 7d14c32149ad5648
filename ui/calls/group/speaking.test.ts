import { afterEach, describe, expect, it } from 'vitest'
import { nativeGetUserMedia } from '../native'
import { installFakeRtcHost, removeFakeRtcHost, settle } from '../native/rtcHost.testing'
import { isSpeaking, watchLoudness } from './speaking'

describe('a block counts as speech when its largest sample × 100, rounded down, is above 1', () => {
  it.each([
    ['silence', [0, 0, 0], false],
    ['0.0199 rounds down to 1', [0.0199, -0.5], false],
    ['0.025 is 2', [0.001, 0.025], true],
    ['a loud block', [0.4, -0.9, 0.7], true],
  ])('%s', (_name, samples, expected) => {
    expect(isSpeaking(Float32Array.from(samples))).toBe(expected)
  })
})

describe("a stream of the host engine is metered by the host's levels", () => {
  afterEach(() => removeFakeRtcHost())

  it('speaks by the same rule, and stops the meter when the last watcher leaves', async () => {
    const host = installFakeRtcHost()
    const stream = (await nativeGetUserMedia({ audio: true })) as unknown as MediaStream
    const [track] = stream.getAudioTracks()
    const first: boolean[] = []
    const second: boolean[] = []
    const stopFirst = watchLoudness(stream, (on) => first.push(on))
    const stopSecond = watchLoudness(stream, (on) => second.push(on))

    for (const level of [0.0199, 0.025, 0.5, 0.01]) host.send({ type: 'level', trackId: track.id, level })
    stopFirst()
    host.send({ type: 'level', trackId: track.id, level: 0.3 })
    stopSecond()
    host.send({ type: 'level', trackId: track.id, level: 0 })
    await settle()

    expect(first).toEqual([true, false])
    expect(second).toEqual([true, false, true])
    expect(host.argsOf('rtc|track_meter')).toEqual([
      { trackId: track.id, on: true },
      { trackId: track.id, on: false },
    ])
  })
})
