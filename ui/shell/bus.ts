import mitt from 'mitt'

// In-page event bus. Writers store first, then announce which record changed.
export interface BrowserLayerEvent {
  open: boolean
}

export type BusEvents = {
  'browser-layer': BrowserLayerEvent | boolean
  'app-window-shown': void
  'notification-setting': boolean
  updateAlbum: void
} & Record<string, unknown>

export const bus = mitt<BusEvents>()
