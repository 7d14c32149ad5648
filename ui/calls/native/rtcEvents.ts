// The page's one listener of the host's `rtc` event, handing each event to the peer connection or
// the tracks it names. Events for ids nobody holds (a peer closed meanwhile) are dropped.
import { listen } from '@/shell/bridge'
import type { HostCandidate, HostTrack, PeerStates } from './rtcCommands'

export type PeerEvent =
  | { type: 'icecandidate'; candidate: HostCandidate | null }
  | { type: 'track'; track: HostTrack; streamIds: string[] }
  | { type: 'states'; states: PeerStates }

export type TrackEvent = { type: 'ended' } | { type: 'level'; level: number }

type Raw = { peerId?: unknown; trackId?: unknown; type?: unknown } & Record<string, unknown>

const peers = new Map<string, (event: PeerEvent) => void>()
const tracks = new Map<string, Set<(event: TrackEvent) => void>>()
let listening: Promise<void> | null = null

function dispatch(payload: unknown): void {
  if (typeof payload !== 'object' || payload === null) return
  const raw = payload as Raw
  if (typeof raw.peerId === 'string') {
    peers.get(raw.peerId)?.(raw as unknown as PeerEvent)
    return
  }
  if (typeof raw.trackId !== 'string' || (raw.type !== 'ended' && raw.type !== 'level')) return
  for (const handler of [...(tracks.get(raw.trackId) ?? [])]) handler(raw as unknown as TrackEvent)
}

/** Starts listening once per page; commands that lead to events wait for it. */
export function rtcEventsReady(): Promise<void> {
  listening ??= listen('rtc', dispatch).then(
    () => undefined,
    (e: unknown) => {
      listening = null
      throw new Error('通话事件监听失败', { cause: e })
    },
  )
  return listening
}

export function onPeerEvent(peerId: string, handler: (event: PeerEvent) => void): () => void {
  peers.set(peerId, handler)
  return () => {
    if (peers.get(peerId) === handler) peers.delete(peerId)
  }
}

export function onTrackEvent(trackId: string, handler: (event: TrackEvent) => void): () => void {
  const set = tracks.get(trackId) ?? new Set()
  set.add(handler)
  tracks.set(trackId, set)
  return () => {
    set.delete(handler)
    if (set.size === 0 && tracks.get(trackId) === set) tracks.delete(trackId)
  }
}

/** Test only: forget the listener, as a new page would. */
export function _resetRtcEvents(): void {
  listening = null
  peers.clear()
  tracks.clear()
}
