import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '@/shell/bridge.testing'
import { audio, installFakeAudio } from './audio.testing'

let tones: typeof import('./callTones')
let bridge: FakeBridge

beforeEach(async () => {
  vi.useFakeTimers()
  localStorage.clear()
  installFakeAudio()
  bridge = installFakeBridge()
  vi.resetModules()
  tones = await import('./callTones')
})
afterEach(() => {
  removeFakeBridge()
  vi.useRealTimers()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

const commands = () => bridge.commands.map((c) => c.cmd)

describe('call tones', () => {
  it('stops the host ring first and starts the looping ring 500 ms later', async () => {
    await tones.startRing('voice')
    expect(commands()).toEqual(['stop_call_sound'])
    await vi.advanceTimersByTimeAsync(tones.RING_DELAY_MS - 1)
    expect(audio.plays).toEqual([])
    await vi.advanceTimersByTimeAsync(1)
    expect(audio.plays).toEqual([expect.objectContaining({ src: tones.RING_URL, loop: true })])
  })

  it('a ring stopped within the delay never sounds', async () => {
    await tones.startRing('video')
    await tones.stopRing()
    await vi.advanceTimersByTimeAsync(1000)
    expect(audio.plays).toEqual([])
    expect(commands()).toEqual(['stop_call_sound', 'stop_call_sound'])
  })

  it('falls back to the host ring when the page may not play', async () => {
    audio.refuse = true
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    await tones.startRing('voice')
    await vi.advanceTimersByTimeAsync(tones.RING_DELAY_MS)
    expect(commands()).toEqual(['stop_call_sound', 'play_call_sound'])
    expect(warn).toHaveBeenCalledWith('WebView 通话铃声播放失败，回退原生音频')
  })

  it.each([
    ['video', '{"video":false}', false],
    ['voice', '{"video":false}', true],
    ['voice', '{"voice":false}', false],
    ['screen', '{"voice":false,"video":false}', true],
  ])('a %s call with sounds %s rings: %s', async (rtcType, stored, rings) => {
    localStorage.setItem('zuno_notification_sounds', stored)
    await tones.startRing(rtcType)
    await vi.advanceTimersByTimeAsync(tones.RING_DELAY_MS)
    expect(audio.plays.length > 0).toBe(rings)
  })

  it('the hang-up tone ignores the settings and stops the ring first', async () => {
    localStorage.setItem('zuno_notification_sounds', '{"voice":false,"video":false}')
    await tones.playHangup()
    expect(commands()).toEqual(['stop_call_sound'])
    expect(audio.plays).toEqual([expect.objectContaining({ src: tones.HANGUP_URL, loop: false })])
  })
})
