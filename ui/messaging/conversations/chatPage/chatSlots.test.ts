import { afterEach, describe, expect, it } from 'vitest'
import type { Component } from 'vue'
import type { Feature } from '@/shell/features'
import { chatSlots, registerSettingsDrawer, settingsDrawerFor } from './chatSlots'

const GroupDrawer: Component = { name: 'GroupDrawer', render: () => null }
const ChatDrawer: Component = { name: 'ChatDrawer', render: () => null }

afterEach(() => {
  chatSlots.groupSettings = null
  chatSlots.chatSettings = null
})

describe('the chat header settings drawer', () => {
  it.each<[string, boolean, Feature[], boolean, unknown]>([
    ['group, groups landed and registered', true, ['groups'], true, GroupDrawer],
    ['group, groups not landed', true, ['contacts'], true, null],
    ['group, landed but nothing registered', true, ['groups'], false, null],
    ['one-to-one, contacts landed', false, ['contacts'], true, ChatDrawer],
    ['one-to-one, only groups landed', false, ['groups'], true, null],
  ])('%s', (_, group, landedNow, registered, drawer) => {
    if (registered) {
      registerSettingsDrawer('group', GroupDrawer)
      registerSettingsDrawer('chat', ChatDrawer)
    }
    expect(settingsDrawerFor(group, (f) => landedNow.includes(f))).toBe(drawer)
  })

  it('today: both drawers show once registered, groups and contacts having landed', () => {
    expect([settingsDrawerFor(true), settingsDrawerFor(false)]).toEqual([null, null])
    registerSettingsDrawer('group', GroupDrawer)
    registerSettingsDrawer('chat', ChatDrawer)
    expect([settingsDrawerFor(true), settingsDrawerFor(false)]).toEqual([GroupDrawer, ChatDrawer])
  })
})
