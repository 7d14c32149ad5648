import { beforeEach, describe, expect, it } from 'vitest'
import {
  NOTIFICATIONS_KEY,
  SOUNDS_KEY,
  isSoundEnabled,
  notificationsEnabled,
  readSettings,
  setNotificationsEnabled,
  setSoundEnabled,
} from './settings'

beforeEach(() => localStorage.clear())

describe('notification settings', () => {
  it.each([
    [null, true],
    ['', true],
    ['false', false],
    ['true', true],
    ['0', true],
    ['null', true],
    ['"false"', true],
    ['not json', true],
    ['{', true],
  ])('desktop notifications stored as %j read as %s', (stored, on) => {
    if (stored !== null) localStorage.setItem(NOTIFICATIONS_KEY, stored)
    expect(notificationsEnabled()).toBe(on)
  })

  it('stores the desktop switch as JSON and reads it back', () => {
    setNotificationsEnabled(false)
    expect(localStorage.getItem(NOTIFICATIONS_KEY)).toBe('false')
    expect(notificationsEnabled()).toBe(false)
    setNotificationsEnabled(true)
    expect(notificationsEnabled()).toBe(true)
  })

  it.each([
    [null, { message: true, voice: true, video: true }],
    ['{"voice":false}', { message: true, voice: false, video: true }],
    ['{"message":0,"video":"false"}', { message: true, voice: true, video: true }],
    ['{"message":false,"video":false,"other":false}', { message: false, voice: true, video: false }],
    ['garbage', { message: true, voice: true, video: true }],
    ['[false]', { message: true, voice: true, video: true }],
  ])('sound kinds stored as %j read as %j', (stored, sounds) => {
    if (stored !== null) localStorage.setItem(SOUNDS_KEY, stored)
    expect(readSettings().sounds).toEqual(sounds)
  })

  it('a sound switch writes the whole object over the defaults', () => {
    localStorage.setItem(SOUNDS_KEY, 'garbage')
    setSoundEnabled('video', false)
    expect(JSON.parse(localStorage.getItem(SOUNDS_KEY)!)).toEqual({ message: true, voice: true, video: false })
    expect([isSoundEnabled('message'), isSoundEnabled('video')]).toEqual([true, false])
  })
})
