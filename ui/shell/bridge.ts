// The one place that touches the desktop host's injected bridge. Everything
// host-only in the UI goes through here and is guarded by isDesktopHost().

export interface Channel<T> {
  id: number
  onmessage: (msg: T) => void
}

export interface LumoInternals {
  label: string
  // Service origin the host was told to use (LUMO_API_BASE); null when the built-in one applies.
  apiBase?: string | null
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>
  channel<T>(onmessage: (msg: T) => void): Channel<T>
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>
  emit(event: string, payload?: unknown): Promise<void>
}

declare global {
  interface Window {
    __LUMO_INTERNALS__?: LumoInternals
    __LUMO__?: { invoke: LumoInternals['invoke'] }
    isLumoHost?: boolean
  }
}

export interface WindowOptions {
  label: string
  title?: string
  url?: string
  width?: number
  height?: number
  minWidth?: number
  minHeight?: number
  x?: number
  y?: number
  center?: boolean
  resizable?: boolean
  maximized?: boolean
  decorations?: boolean
  alwaysOnTop?: boolean
  fileDropEnabled?: boolean
  visible?: boolean
  skipTaskbar?: boolean
}

export interface WindowState {
  label: string
  visible: boolean
  minimized: boolean
  maximized: boolean
  resizable: boolean
  focused: boolean
}

export class BridgeError extends Error {
  constructor(
    readonly command: string,
    reason: unknown,
  ) {
    super(typeof reason === 'string' ? reason : String((reason as Error)?.message ?? reason))
    this.name = 'BridgeError'
  }
}

export function isDesktopHost(): boolean {
  return Boolean(window.__LUMO_INTERNALS__ || window.__LUMO__ || window.isLumoHost === true)
}

function internals(): LumoInternals {
  const bridge = window.__LUMO_INTERNALS__
  if (!bridge) throw new BridgeError('bridge', '宿主桥接不可用：页面不在桌面宿主中运行')
  return bridge
}

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const call = window.__LUMO_INTERNALS__?.invoke ?? window.__LUMO__?.invoke
  if (!call) throw new BridgeError(cmd, '宿主桥接不可用：页面不在桌面宿主中运行')
  try {
    return (await call(cmd, args)) as T
  } catch (e) {
    throw new BridgeError(cmd, e)
  }
}

export function channel<T>(onmessage: (msg: T) => void): Channel<T> {
  return internals().channel(onmessage)
}

export function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void> {
  return internals().listen(event, handler as (payload: unknown) => void)
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return internals().emit(event, payload)
}

export function hostApiBase(): string | undefined {
  return window.__LUMO_INTERNALS__?.apiBase ?? undefined
}

export function currentLabel(): string {
  return window.__LUMO_INTERNALS__?.label ?? ''
}

const byLabel = (cmd: string) => (label: string) => invoke<null>(`window|${cmd}`, { label })

export const hostWindow = {
  create: (options: WindowOptions) => invoke<null>('window|create', { options }),
  list: () => invoke<WindowState[]>('window|list'),
  state: (label: string) => invoke<WindowState>('window|state', { label }),
  show: byLabel('show'),
  hide: byLabel('hide'),
  minimize: byLabel('minimize'),
  unminimize: byLabel('unminimize'),
  maximize: byLabel('maximize'),
  unmaximize: byLabel('unmaximize'),
  toggleMaximize: byLabel('toggle_maximize'),
  setFocus: byLabel('set_focus'),
  close: byLabel('close'),
  center: byLabel('center'),
  setAlwaysOnTop: (label: string, value: boolean) => invoke<null>('window|set_always_on_top', { label, value }),
  // Moves the window with the mouse button that is still held on it; false when it was released.
  startDrag: (label: string) => invoke<boolean>('window|start_drag', { label }),
}

// The start page tells the host whether this start ends at the sign-in window; the host answers
// whether the sign-in window it opened at once stands for that (it then closes this window).
export const hostStart = {
  reportOutcome: (endsAtSignIn: boolean) => invoke<boolean>('start|outcome', { endsAtSignIn }),
}

export function exitProcess(code = 0): Promise<null> {
  return invoke<null>('process|exit', { code })
}
