import { currentLabel, hostWindow, isDesktopHost } from './bridge'

// Frameless windows are moved by their title bars: WebKitGTK ignores
// -webkit-app-region, so a press on an element inside [data-drag-region]
// hands the pointer to the host, and a double press toggles maximise.

const INTERACTIVE = 'button, input, textarea, select, a, label, [contenteditable], [role="button"]'

function dragRegionOf(target: EventTarget | null): Element | null {
  if (!(target instanceof Element)) return null
  const region = target.closest('[data-drag-region]')
  if (!region) return null
  const control = target.closest(INTERACTIVE)
  return control && region.contains(control) ? null : region
}

async function toggleMaximizeIfResizable(label: string): Promise<void> {
  const state = await hostWindow.state(label)
  if (state.resizable) await hostWindow.toggleMaximize(label)
}

export function onDragRegionMouseDown(e: MouseEvent): void {
  if (e.button !== 0 || !isDesktopHost() || !dragRegionOf(e.target)) return
  const label = currentLabel()
  const action = e.detail >= 2 ? toggleMaximizeIfResizable(label) : hostWindow.startDrag(label)
  action.catch((err: unknown) => console.error('窗口拖动失败', err))
}

export function installDragRegions(): void {
  document.addEventListener('mousedown', onDragRegionMouseDown)
}
