// The new-message sound: the page's own player first, the host's when the page may not play.
import { invoke, isDesktopHost } from '@/shell/bridge'
import { isSoundEnabled } from './settings'

export const MESSAGE_SOUND_URL = '/assets/sounds/message.mp3'
export const MESSAGE_SOUND_GAP_MS = 700

let player: HTMLAudioElement | null = null
let lastMessageSoundAt = 0

/** Plays through the page's one message player; false when the page refused to play. */
export async function playWebMessageSound(): Promise<boolean> {
  try {
    player ??= new Audio(MESSAGE_SOUND_URL)
    player.volume = 1
    player.currentTime = 0
    await player.play()
    return true
  } catch {
    return false
  }
}

export async function playMessageSound(): Promise<void> {
  if (!isSoundEnabled('message')) return
  const now = Date.now()
  // A burst of messages rings once; a skipped one does not move the window on.
  if (now - lastMessageSoundAt < MESSAGE_SOUND_GAP_MS) return
  lastMessageSoundAt = now
  if ((await playWebMessageSound()) || !isDesktopHost()) return
  try {
    await invoke('play_message_sound')
  } catch (e) {
    console.warn('原生消息提示音播放失败', e)
  }
}
