import { bus } from './bus'

// Native in-app browser views are drawn above the page: every HTML overlay that registers here hides
// them while it is open. The views come back only when the last registered overlay closes.

let openUpdateLayers = 0

export function holdBrowserView(): void {
  if (openUpdateLayers === 0) bus.emit('browser-layer', { open: true })
  openUpdateLayers += 1
}

export function releaseBrowserView(): void {
  if (openUpdateLayers === 0) return
  openUpdateLayers -= 1
  if (openUpdateLayers === 0) bus.emit('browser-layer', { open: false })
}
