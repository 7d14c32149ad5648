import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeBridge, removeFakeBridge } from '@/shell/bridge.testing'
import { audio, installFakeAudio } from './audio.testing'

let sound: typeof import('./sound')

beforeEach(async () => {
  vi.useFakeTimers()
  localStorage.clear()
  installFakeAudio()
  vi.resetModules()
  sound = await import('./sound')
})
afterEach(() => {
  removeFakeBridge()
  vi.useRealTimers()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('message sound', () => {
  it.each([
    [300, 1],
    [699, 1],
    [700, 2],
  ])('two messages %i ms apart play %i sound(s)', async (gap, count) => {
    await sound.playMessageSound()
    vi.advanceTimersByTime(gap)
    await sound.playMessageSound()
    expect(audio.plays).toHaveLength(count)
    expect(audio.plays[0]).toEqual({ src: sound.MESSAGE_SOUND_URL, loop: false, volume: 1, currentTime: 0 })
  })

  it('a skipped sound does not move the 700 ms window', async () => {
    await sound.playMessageSound()
    vi.advanceTimersByTime(400)
    await sound.playMessageSound()
    vi.advanceTimersByTime(300)
    await sound.playMessageSound()
    expect(audio.plays).toHaveLength(2)
  })

  it('plays nothing when the message sound is switched off', async () => {
    const bridge = installFakeBridge()
    localStorage.setItem('zuno_notification_sounds', '{"message":false}')
    await sound.playMessageSound()
    expect(audio.plays).toEqual([])
    expect(bridge.commands).toEqual([])
  })

  it('falls back to the host when the page may not play, and only logs its refusal', async () => {
    audio.refuse = true
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const bridge = installFakeBridge()
    const invoke = bridge.invoke
    bridge.invoke = async (cmd, args) => {
      await invoke(cmd, args)
      if (cmd === 'play_message_sound') throw '当前平台使用 WebView 音频播放'
      return null
    }
    await sound.playMessageSound()
    expect(bridge.commands.map((c) => c.cmd)).toEqual(['play_message_sound'])
    expect(warn).toHaveBeenCalledWith('原生消息提示音播放失败', expect.objectContaining({ message: '当前平台使用 WebView 音频播放' }))
  })

  it('outside the host a refused sound stays silent', async () => {
    audio.refuse = true
    await expect(sound.playMessageSound()).resolves.toBeUndefined()
    expect(audio.plays).toEqual([])
  })
})
