// Places in the chat page that other features fill: the composer, the message menu and the settings drawers.
import { inject, provide, shallowReactive, type Component, type InjectionKey } from 'vue'
import type { Row } from '@/db'
import { landed, type Landed } from '@/shell/features'
import type { ChatPage } from './chatPage'

export const chatSlots = shallowReactive({
  // Props: `chatid`, `chataction`, `reply`, `placeholder`.
  composer: null as Component | null,
  // Props: `target` (a `MenuTarget`); emits `close`.
  messageMenu: null as Component | null,
  // Props: `chatid`; emits `close`.
  groupSettings: null as Component | null,
  chatSettings: null as Component | null,
  // Buttons of a one-to-one chat's header (the calls). Props: `peerId`.
  chatTools: null as Component | null,
  // Buttons of a group chat's header (the group calls). Props: `groupId`.
  groupChatTools: null as Component | null,
})

export function registerChatTools(component: Component | null): void {
  chatSlots.chatTools = component
}

export function registerGroupChatTools(component: Component | null): void {
  chatSlots.groupChatTools = component
}

export function registerComposer(component: Component): void {
  chatSlots.composer = component
}

/** A right click on a message: where, and which record. */
export interface MenuTarget {
  event: MouseEvent
  item: Row
}

export function registerMessageMenu(component: Component): void {
  chatSlots.messageMenu = component
}

export function registerSettingsDrawer(kind: 'group' | 'chat', component: Component): void {
  if (kind === 'group') chatSlots.groupSettings = component
  else chatSlots.chatSettings = component
}

/** The header's settings drawer: only once its feature has landed and filled the slot. */
export function settingsDrawerFor(group: boolean, isLanded: Landed = landed): Component | null {
  if (group) return isLanded('groups') ? chatSlots.groupSettings : null
  return isLanded('contacts') ? chatSlots.chatSettings : null
}

const chatPageKey: InjectionKey<ChatPage> = Symbol('chatPage')

export function provideChatPage(page: ChatPage): void {
  provide(chatPageKey, page)
}

/** The open conversation's page, for the composer and the message menu (local delete). */
export function useChatPage(): ChatPage | null {
  return inject(chatPageKey, null)
}
