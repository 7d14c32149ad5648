// Entry points that later modules (push channel, local database sync,
// notifications, updater) register at start. An entry nobody registered does
// nothing: the shell never pretends their work happened.

export interface ShellHooks {
  connectPush: () => void | Promise<void>
  stopPush: () => void
  updateReply: () => void | Promise<void>
  closeDatabase: () => void | Promise<void>
  getOfflines: () => void | Promise<void>
  askNotificationPermission: () => void | Promise<void>
  setNotificationsEnabled: (on: boolean) => void
  promptUpdateCheck: () => void | Promise<unknown>
}

const registered: Partial<ShellHooks> = {}

export function registerHooks(hooks: Partial<ShellHooks>): void {
  Object.assign(registered, hooks)
}

export function hook<K extends keyof ShellHooks>(name: K): ShellHooks[K] | undefined {
  return registered[name]
}

// Most hooks come with the features, which a window loads only once it needs them.
let loadHooks: () => Promise<void> = () => Promise.resolve()

export function registerHookLoader(load: () => Promise<void>): void {
  loadHooks = load
}

/** Runs `use` with the hook: at once when it is registered, else after loading the modules that register hooks. */
export function withHook<K extends keyof ShellHooks>(name: K, use: (hook: ShellHooks[K] | undefined) => void): Promise<void> {
  const now = registered[name]
  if (now) {
    use(now)
    return Promise.resolve()
  }
  return loadHooks().then(() => use(registered[name]))
}
