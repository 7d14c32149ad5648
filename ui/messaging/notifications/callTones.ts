// Ring and hang-up tones of calls: one page player, with the host's ring as the fall-back.
import { invoke, isDesktopHost } from '@/shell/bridge'
import { isSoundEnabled } from './settings'

export const RING_URL = '/assets/sounds/call.mp3'
export const HANGUP_URL = '/assets/sounds/hangup.mp3'
export const RING_DELAY_MS = 500

let player: HTMLAudioElement | null = null
let ringTimer: ReturnType<typeof setTimeout> | null = null

function sharedPlayer(): HTMLAudioElement {
  player ??= new Audio()
  return player
}

// Every start and stop first silences the host's ring; its failure changes nothing.
async function stopNativeRing(): Promise<void> {
  if (!isDesktopHost()) return
  try {
    await invoke('stop_call_sound')
  } catch {
    // nothing was ringing
  }
}

function cancelPending(): void {
  if (ringTimer !== null) clearTimeout(ringTimer)
  ringTimer = null
}

/** Whether the settings let a call of this medium ("voice…", "video…", other: always) ring. */
export function ringAllowed(rtcType: string): boolean {
  if (rtcType.includes('video')) return isSoundEnabled('video')
  if (rtcType.includes('voice')) return isSoundEnabled('voice')
  return true
}

async function ringNow(audio: HTMLAudioElement): Promise<void> {
  try {
    await audio.play()
  } catch {
    console.warn('WebView 通话铃声播放失败，回退原生音频')
    if (!isDesktopHost()) return
    try {
      await invoke('play_call_sound')
    } catch (e) {
      console.warn('原生通话铃声播放失败', e)
    }
  }
}

export async function startRing(rtcType: string): Promise<void> {
  cancelPending()
  sharedPlayer().pause()
  await stopNativeRing()
  if (!ringAllowed(rtcType)) return
  const audio = sharedPlayer()
  audio.src = RING_URL
  audio.loop = true
  ringTimer = setTimeout(() => {
    ringTimer = null
    void ringNow(audio)
  }, RING_DELAY_MS)
}

export async function stopRing(): Promise<void> {
  cancelPending()
  player?.pause()
  await stopNativeRing()
}

/** The hang-up tone plays whatever the settings say. */
export async function playHangup(): Promise<void> {
  cancelPending()
  await stopNativeRing()
  const audio = sharedPlayer()
  audio.pause()
  audio.src = HANGUP_URL
  audio.loop = false
  try {
    await audio.play()
  } catch (e) {
    console.warn('挂断提示音播放失败', e)
  }
}
