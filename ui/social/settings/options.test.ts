import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { installFakeBridge, removeFakeBridge } from '@/shell/bridge.testing'
import { closeDialog, requestClose } from '@/shell/closeWindow'
import { createAppStore } from '@/shell/store'
import { readGeneralOptions, restoreClosePrompt, setEnterSends, setSound } from './options'

// What the settings page reads from local storage and what its switches leave there.

const me = { id: 7, name: '张三', telephone: '+8613800000001' }

function signedIn() {
  const store = createAppStore()
  store.commit('user/SET_USER', me)
  return store
}

beforeEach(() => localStorage.clear())

describe('general options', () => {
  const ALL_ON = { desktopNotify: true, soundMessage: true, soundVoice: true, soundVideo: true, isEnter: true }

  it.each([
    ['nothing stored', {}, ALL_ON],
    [
      'stored offs',
      {
        desktop_notifications_enabled: 'false',
        zuno_notification_sounds: '{"message":false,"voice":true,"video":false}',
        isEnter_7: 'false',
      },
      { desktopNotify: false, soundMessage: false, soundVoice: true, soundVideo: false, isEnter: false },
    ],
    ['corrupted text', { desktop_notifications_enabled: '{', zuno_notification_sounds: 'not json', isEnter_7: '{"' }, ALL_ON],
    [
      'values of another type',
      { desktop_notifications_enabled: '0', zuno_notification_sounds: '[false,false]', isEnter_7: '"no"' },
      ALL_ON,
    ],
  ])('%s', (_, stored: Record<string, string>, expected) => {
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value)
    expect(readGeneralOptions(signedIn())).toEqual(expected)
  })

  it('each switch is read back as set, one sound at a time', () => {
    const store = signedIn()
    setSound('voice', false)
    setEnterSends(store, false)
    expect(readGeneralOptions(signedIn())).toMatchObject({ soundMessage: true, soundVoice: false, soundVideo: true, isEnter: false })
  })
})

describe('"恢复关闭确认"', () => {
  beforeEach(() => {
    installFakeBridge({ label: 'main', windows: [{ label: 'main', resizable: true }] })
    closeDialog.open = false
  })
  afterEach(removeFakeBridge)

  it('a remembered choice no longer skips the close dialog', () => {
    localStorage.setItem('zuno_close_action', 'tray')
    restoreClosePrompt()
    requestClose()
    expect(closeDialog.open).toBe(true)
  })
})
