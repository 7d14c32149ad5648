// A page audio player that records what it was asked to play; `refuse` makes play() reject as
// a web view does before any user gesture.
import { vi } from 'vitest'

export interface PlayedSound {
  src: string
  loop: boolean
  volume: number
  currentTime: number
}

export const audio = { refuse: false, plays: [] as PlayedSound[], pauses: 0 }

class FakeAudio {
  src: string
  loop = false
  volume = 0.5
  currentTime = 12
  constructor(src = '') {
    this.src = src
  }
  play(): Promise<void> {
    if (audio.refuse) return Promise.reject(new DOMException('play() needs a user gesture', 'NotAllowedError'))
    audio.plays.push({ src: this.src, loop: this.loop, volume: this.volume, currentTime: this.currentTime })
    return Promise.resolve()
  }
  pause(): void {
    audio.pauses += 1
  }
}

export function installFakeAudio(): void {
  audio.refuse = false
  audio.plays = []
  audio.pauses = 0
  vi.stubGlobal('Audio', FakeAudio)
}
