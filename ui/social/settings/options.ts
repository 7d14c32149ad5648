// The general options of the settings page: read fresh each time the page opens, each change applied at once.
import { isSoundEnabled, notificationsEnabled, setSoundEnabled, type SoundKind } from '@/messaging/notifications'
import { CLOSE_ACTION_KEY, Storage } from '@/shell/storage'
import type { AppStore } from '@/shell/store'

export interface GeneralOptions {
  desktopNotify: boolean
  soundMessage: boolean
  soundVoice: boolean
  soundVideo: boolean
  isEnter: boolean
}

export const SOUND_OPTIONS: readonly { key: keyof GeneralOptions; kind: SoundKind; label: string }[] = [
  { key: 'soundMessage', kind: 'message', label: '新消息通知声音' },
  { key: 'soundVoice', kind: 'voice', label: '语音通话通知声音' },
  { key: 'soundVideo', kind: 'video', label: '视频通话通知声音' },
]

export function readGeneralOptions(store: AppStore): GeneralOptions {
  return {
    desktopNotify: notificationsEnabled(),
    soundMessage: isSoundEnabled('message'),
    soundVoice: isSoundEnabled('voice'),
    soundVideo: isSoundEnabled('video'),
    isEnter: store.getters.isEnter === true,
  }
}

export function setSound(kind: SoundKind, on: boolean): void {
  setSoundEnabled(kind, on)
}

export function setEnterSends(store: AppStore, on: boolean): void {
  store.commit('user/SET_ENTER', on)
}

/** The close dialog asks again at the next close. */
export function restoreClosePrompt(): void {
  Storage.del(CLOSE_ACTION_KEY)
}
