import { shallowReactive, type Component } from 'vue'

// Places in the shell that feature modules fill when they load. An empty
// place renders nothing (or an empty pane), never a dead control.

export type SideListKind = 'conversations' | 'contacts' | 'favorites' | 'micro' | 'organization' | 'callRecords'

export interface MenuBadge {
  count: number
  dot: boolean
}

export const slots = shallowReactive({
  callBox: null as Component | null,
  messagePopup: null as Component | null,
  // Props: `onLogout` (side-menu sign-out); emits `close`.
  settingsDialog: null as Component | null,
  toolBarControls: [] as Component[],
  // Layers over every page (the user card), each showing itself when it has something to show.
  overlays: [] as Component[],
  sideLists: {} as Partial<Record<SideListKind, Component>>,
  // Moments entry of the side menu: unread count, or a plain dot.
  fzoneBadge: { count: 0, dot: false } as MenuBadge,
})

export function registerSideList(kind: SideListKind, component: Component): void {
  slots.sideLists = { ...slots.sideLists, [kind]: component }
}

export function registerToolBarControl(component: Component): void {
  slots.toolBarControls = [...slots.toolBarControls, component]
}

export function registerOverlay(component: Component): () => void {
  slots.overlays = [...slots.overlays, component]
  return () => {
    slots.overlays = slots.overlays.filter((c) => c !== component)
  }
}

const SIDE_LISTS: [SideListKind, string[]][] = [
  ['conversations', ['/', '/chat/group-chat', '/micro/chat', '/browser']],
  ['contacts', ['/contact', '/contact/new-friends', '/contact/uinfo', '/contact/ginfo']],
  ['favorites', ['/my/favorite']],
  ['micro', ['/micro', '/microinfo']],
  ['organization', ['/organization', '/organization/uinfo']],
  ['callRecords', ['/callList', '/callInfo']],
]

export function sideListFor(path: string): SideListKind | null {
  return SIDE_LISTS.find(([, paths]) => paths.includes(path))?.[0] ?? null
}
