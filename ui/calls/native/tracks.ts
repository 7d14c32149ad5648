// Media tracks and streams of the host's engine, shaped like MediaStreamTrack and MediaStream: the
// call code switches, stops and reads them as it does the browser's.
import { defineEventHandlers } from './eventHandlers'
import { rtc, type HostTrack } from './rtcCommands'
import { onTrackEvent } from './rtcEvents'

const report = (what: string) => (e: unknown) => console.error(what, e)

export class NativeMediaStreamTrack extends EventTarget {
  readonly id: string
  readonly kind: 'audio' | 'video'
  readonly label: string
  /** Captured here (shown mirrored) or received from a peer. */
  readonly source: 'local' | 'remote'
  readonly muted = false
  contentHint = ''
  declare onended: ((event: Event) => unknown) | null
  declare onmute: ((event: Event) => unknown) | null
  declare onunmute: ((event: Event) => unknown) | null
  private readonly deviceId: string
  private on = true
  private state: MediaStreamTrackState = 'live'
  private readonly stopListening: () => void

  constructor(info: HostTrack, source: 'local' | 'remote') {
    super()
    this.id = info.id
    this.kind = info.kind
    this.label = info.label
    this.deviceId = info.deviceId ?? ''
    this.source = source
    this.stopListening = onTrackEvent(this.id, (event) => {
      if (event.type === 'ended' && this.end()) this.dispatchEvent(new Event('ended'))
    })
  }

  get enabled(): boolean {
    return this.on
  }

  set enabled(value: boolean) {
    const next = Boolean(value)
    if (next === this.on) return
    this.on = next
    if (this.state === 'live') rtc.trackEnable(this.id, next).catch(report('通话媒体轨道切换失败'))
  }

  get readyState(): MediaStreamTrackState {
    return this.state
  }

  /** Ends the track without an `ended` event, as the page's own stop does. */
  stop(): void {
    if (this.end()) rtc.trackStop(this.id).catch(report('通话媒体轨道停止失败'))
  }

  getSettings(): MediaTrackSettings {
    return this.deviceId ? { deviceId: this.deviceId } : {}
  }

  getConstraints(): MediaTrackConstraints {
    return {}
  }

  getCapabilities(): MediaTrackCapabilities {
    return {}
  }

  /** The track ended on the page's side (its peer closed): nothing more to tell the host. */
  endHere(): void {
    this.end()
  }

  private end(): boolean {
    if (this.state === 'ended') return false
    this.state = 'ended'
    this.stopListening()
    return true
  }
}
defineEventHandlers(NativeMediaStreamTrack, ['ended', 'mute', 'unmute'])

let streams = 0

export class NativeMediaStream extends EventTarget {
  readonly id: string
  private tracks: NativeMediaStreamTrack[] = []
  private readonly watchers = new Set<() => void>()

  constructor(tracks: Iterable<NativeMediaStreamTrack> | NativeMediaStream = [], id?: string) {
    super()
    this.id = id ?? `page-stream-${++streams}`
    for (const track of tracks instanceof NativeMediaStream ? tracks.getTracks() : tracks) this.addTrack(track)
  }

  get active(): boolean {
    return this.tracks.some((t) => t.readyState === 'live')
  }

  getTracks(): NativeMediaStreamTrack[] {
    return [...this.tracks]
  }

  getAudioTracks(): NativeMediaStreamTrack[] {
    return this.tracks.filter((t) => t.kind === 'audio')
  }

  getVideoTracks(): NativeMediaStreamTrack[] {
    return this.tracks.filter((t) => t.kind === 'video')
  }

  getTrackById(id: string): NativeMediaStreamTrack | null {
    return this.tracks.find((t) => t.id === id) ?? null
  }

  addTrack(track: NativeMediaStreamTrack): void {
    if (!(track instanceof NativeMediaStreamTrack)) throw new TypeError('通话媒体轨道不属于通话引擎')
    if (this.tracks.includes(track)) return
    this.tracks.push(track)
    this.changed()
  }

  removeTrack(track: NativeMediaStreamTrack): void {
    const before = this.tracks.length
    this.tracks = this.tracks.filter((t) => t !== track)
    if (this.tracks.length !== before) this.changed()
  }

  /**
   * Calls `changed` whenever the page adds or removes a track (the DOM fires no event for those;
   * a native view follows the stream's video track through this).
   */
  watchTracks(changed: () => void): () => void {
    this.watchers.add(changed)
    return () => this.watchers.delete(changed)
  }

  private changed(): void {
    for (const watcher of [...this.watchers]) watcher()
  }
}

export const isNativeStream = (stream: unknown): stream is NativeMediaStream => stream instanceof NativeMediaStream

/** The tracks of what the host opened, in one stream. */
export function streamOfOpened(streamId: string, tracks: HostTrack[]): NativeMediaStream {
  return new NativeMediaStream(
    tracks.map((t) => new NativeMediaStreamTrack(t, 'local')),
    streamId,
  )
}
