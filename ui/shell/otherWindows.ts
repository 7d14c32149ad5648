// Windows of one user share the local database: what one stores and announces, the
// others show. Announcements of stored records travel to them over a BroadcastChannel;
// each window then reloads its own copy of the conversation list.
import { bus, type BusEvents } from './bus'
import { hook } from './hooks'
import { store } from './store'

const SHARED = ['updateMessageList', 'updateReply'] as const
type SharedEvent = (typeof SHARED)[number]

interface Relayed {
  user: string
  name: SharedEvent
  payload: BusEvents[SharedEvent]
}

/** Runs `work` now, or once more after the run in flight when asked during it. */
function coalesced(work: () => Promise<unknown>): () => void {
  let running = false
  let again = false
  const run = (): void => {
    if (running) {
      again = true
      return
    }
    running = true
    work()
      .catch((e: unknown) => console.error('会话列表刷新失败', e))
      .finally(() => {
        running = false
        if (again) {
          again = false
          run()
        }
      })
  }
  return run
}

export function shareWithOtherWindows(channelName = 'lumo-announcements'): () => void {
  if (typeof BroadcastChannel === 'undefined') return () => undefined
  const channel = new BroadcastChannel(channelName)
  const user = () => String(store.state.user.user?.id ?? '')
  let relaying = false
  const removals = SHARED.map((name) => {
    const send = (payload: BusEvents[SharedEvent]) => {
      if (relaying || !user()) return
      channel.postMessage({ user: user(), name, payload } satisfies Relayed)
    }
    bus.on(name, send)
    return () => bus.off(name, send)
  })
  const reloadList = coalesced(async () => hook('updateReply')?.())
  channel.onmessage = (event: MessageEvent<Relayed>) => {
    const { user: from, name, payload } = event.data
    if (!from || from !== user() || !SHARED.includes(name)) return
    relaying = true
    try {
      bus.emit(name, payload)
    } finally {
      relaying = false
    }
    reloadList()
  }
  return () => {
    removals.forEach((remove) => remove())
    channel.close()
  }
}
