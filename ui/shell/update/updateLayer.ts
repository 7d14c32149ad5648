import { shallowReactive, type Component } from 'vue'
import { holdBrowserView, releaseBrowserView } from '../browserLayer'

// The frame of the update dialogs ("软件更新"). Each open layer counts as one overlay above the
// in-app browser views until it closes.

export interface LayerButton {
  text: string
  kind: 'primary' | 'danger' | 'plain'
  action: () => void
}

export interface UpdateLayerOptions {
  // Rendered inside the body; reactive state it reads keeps it current.
  content: Component
  buttons: LayerButton[]
  closeBox?: boolean
  shadeClose?: boolean
}

export interface OpenLayer {
  id: number
  content: Component
  buttons: LayerButton[]
  closeBox: boolean
  shadeClose: boolean
  close(): void
}

export const openLayers = shallowReactive<OpenLayer[]>([])
let nextId = 1

export function updateLayer(options: UpdateLayerOptions): OpenLayer {
  let closed = false
  const layer: OpenLayer = {
    id: nextId++,
    content: options.content,
    buttons: options.buttons,
    closeBox: options.closeBox ?? true,
    shadeClose: options.shadeClose ?? true,
    close() {
      if (closed) return
      closed = true
      const at = openLayers.findIndex((l) => l.id === layer.id)
      if (at >= 0) openLayers.splice(at, 1)
      releaseBrowserView()
    },
  }
  holdBrowserView()
  openLayers.push(layer)
  return layer
}
