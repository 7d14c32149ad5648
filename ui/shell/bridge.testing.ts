import type { LumoInternals, WindowOptions, WindowState } from './bridge'

// Stand-in for the desktop host's injected bridge (the layer below the UI's
// window helpers): an in-memory window list plus a log of every command.

export interface FakeBridgeOptions {
  label?: string
  windows?: Partial<WindowState>[]
  // How `window|create` answers: create and resolve (default), reject, or never settle.
  create?: 'ok' | 'fail' | 'silent'
  // `window|state` throws this many times before answering.
  stateFailures?: number
  // How `start|outcome` answers: the host's sign-in window stands (it then closes the caller's
  // window, as the host does), it does not, or the host is too old to know the command.
  startOutcome?: 'stands' | 'opened-nothing' | 'unknown'
}

export interface FakeBridge extends LumoInternals {
  commands: { cmd: string; args: Record<string, unknown> }[]
  windows: WindowState[]
  emitted: { event: string; payload: unknown }[]
  fire(event: string, payload?: unknown): void
}

const state = (w: Partial<WindowState> & { label: string }): WindowState => ({
  visible: true,
  minimized: false,
  maximized: false,
  resizable: true,
  focused: false,
  ...w,
})

export function installFakeBridge(options: FakeBridgeOptions = {}): FakeBridge {
  const listeners = new Map<string, ((payload: unknown) => void)[]>()
  let stateFailures = options.stateFailures ?? 0
  const find = (label: unknown) => bridge.windows.find((w) => w.label === label)

  const bridge: FakeBridge = {
    label: options.label ?? 'main',
    commands: [],
    windows: (options.windows ?? []).map((w) => state({ label: 'main', ...w })),
    emitted: [],
    async invoke(cmd, args = {}) {
      bridge.commands.push({ cmd, args })
      const target = find(args.label)
      switch (cmd) {
        case 'window|list':
          return bridge.windows.map((w) => ({ ...w }))
        case 'window|create': {
          const opts = args.options as WindowOptions
          if (options.create === 'fail') throw '窗口创建失败：显示器不可用'
          bridge.windows.push(state({ label: opts.label, visible: Boolean(opts.visible) }))
          if (options.create === 'silent') return new Promise(() => {})
          return null
        }
        case 'window|state':
          if (stateFailures > 0) {
            stateFailures -= 1
            throw '窗口暂不可用'
          }
          if (!target) throw `窗口不存在：${String(args.label)}`
          return { ...target }
        case 'window|close':
          if (!target) throw `窗口不存在：${String(args.label)}`
          bridge.windows = bridge.windows.filter((w) => w !== target)
          return null
        case 'start|outcome':
          if (options.startOutcome === 'unknown') throw `未知命令：${cmd}`
          if (options.startOutcome !== 'stands') return false
          bridge.windows = bridge.windows.filter((w) => w.label !== bridge.label)
          return true
        case 'window|start_drag':
          if (!target) throw `窗口不存在：${String(args.label)}`
          return true
        case 'window|toggle_maximize':
          if (!target) throw `窗口不存在：${String(args.label)}`
          target.maximized = !target.maximized
          return null
        case 'window|show':
        case 'window|hide':
          if (!target) throw `窗口不存在：${String(args.label)}`
          target.visible = cmd === 'window|show'
          return null
        default:
          return null
      }
    },
    channel(onmessage) {
      return { id: 1, onmessage }
    },
    async listen(event, handler) {
      listeners.set(event, [...(listeners.get(event) ?? []), handler])
      return () =>
        listeners.set(
          event,
          (listeners.get(event) ?? []).filter((h) => h !== handler),
        )
    },
    async emit(event, payload) {
      bridge.emitted.push({ event, payload })
      bridge.fire(event, payload)
    },
    fire(event, payload) {
      for (const handler of listeners.get(event) ?? []) handler(payload)
    },
  }
  window.__LUMO_INTERNALS__ = bridge
  return bridge
}

export function removeFakeBridge(): void {
  delete window.__LUMO_INTERNALS__
  delete window.__LUMO__
  delete window.isLumoHost
}
