import { afterEach, describe, expect, it, vi } from 'vitest'
import { installFakeBridge, removeFakeBridge } from '@/shell/bridge.testing'

afterEach(() => {
  removeFakeBridge()
  vi.unstubAllGlobals()
})

type WebPermission = NotificationPermission | 'absent'

async function ask(host: boolean, web: WebPermission, hostAnswer: string | Error, userAnswer: NotificationPermission = 'denied') {
  vi.resetModules()
  const requested: string[] = []
  if (web !== 'absent') {
    vi.stubGlobal('Notification', {
      permission: web,
      requestPermission: async () => {
        requested.push('asked')
        return userAnswer
      },
    })
  }
  if (host) {
    const bridge = installFakeBridge()
    bridge.invoke = async (cmd) => {
      if (cmd !== 'notification|permission') return null
      if (hostAnswer instanceof Error) throw hostAnswer
      return hostAnswer
    }
  }
  const permission = await import('./permission')
  const granted = await permission.ensureNotificationPermission()
  return { granted, ready: permission.permissionKnownGranted(), asked: requested.length > 0 }
}

describe('desktop-notification permission', () => {
  it.each<[string, boolean, WebPermission, string | Error, NotificationPermission, { granted: boolean; ready: boolean; asked: boolean }]>([
    ['outside the host', false, 'granted', 'granted', 'granted', { granted: false, ready: false, asked: false }],
    ['already granted to the page', true, 'granted', 'denied', 'denied', { granted: true, ready: false, asked: false }],
    ['already refused to the page', true, 'denied', 'granted', 'granted', { granted: false, ready: false, asked: false }],
    ['undecided, the host grants', true, 'default', 'granted', 'denied', { granted: true, ready: true, asked: false }],
    ['no page API, the host grants', true, 'absent', 'granted', 'denied', { granted: true, ready: true, asked: false }],
    ['undecided, the host refuses, the user allows', true, 'default', 'denied', 'granted', { granted: true, ready: false, asked: true }],
    ['undecided, the host refuses, the user refuses', true, 'default', 'denied', 'denied', { granted: false, ready: false, asked: true }],
    ['the host fails', true, 'default', new Error('通知服务不可用'), 'granted', { granted: false, ready: false, asked: false }],
  ])('%s', async (_, host, web, hostAnswer, userAnswer, expected) => {
    expect(await ask(host, web, hostAnswer, userAnswer)).toEqual(expected)
  })
})
