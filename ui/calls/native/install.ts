// Puts the host's call engine behind the page's RTCPeerConnection where the web engine has none
// (the desktop host's WebKitGTK). navigator.mediaDevices stays WebKit's: voice messages record
// with it; calls take their media through the calls' own seam.
import { isDesktopHost } from '@/shell/bridge'
import { markHostCallEngine } from '@/shell/features'
import { NativeIceCandidate, NativeSessionDescription } from './peerValues'
import { NativePeerConnection } from './peerConnection'
import { rtc } from './rtcCommands'
import { NativeMediaStream, NativeMediaStreamTrack } from './tracks'

type RtcScope = Record<'RTCPeerConnection' | 'RTCSessionDescription' | 'RTCIceCandidate' | 'MediaStream', unknown>

let installed = false
let probe: Promise<boolean> | null = null

export function nativeRtcInstalled(): boolean {
  return installed
}

const nativeTracks = (tracks: unknown): boolean =>
  tracks instanceof NativeMediaStream ||
  (Array.isArray(tracks) && tracks.length > 0 && tracks.every((t) => t instanceof NativeMediaStreamTrack))

// `new MediaStream([track])` of a host track makes a host stream; any other stays WebKit's.
function mediaStreamOver(original: unknown): unknown {
  if (typeof original !== 'function') return NativeMediaStream
  return new Proxy(original, {
    construct: (target, args, newTarget) =>
      nativeTracks(args[0]) ? new NativeMediaStream(args[0] as NativeMediaStreamTrack[]) : Reflect.construct(target, args, newTarget),
  })
}

function install(scope: RtcScope): void {
  scope.RTCPeerConnection = NativePeerConnection
  scope.RTCSessionDescription ??= NativeSessionDescription
  scope.RTCIceCandidate ??= NativeIceCandidate
  scope.MediaStream = mediaStreamOver(scope.MediaStream)
  installed = true
  markHostCallEngine()
}

/**
 * In the desktop host without WebRTC, asks the host's engine for its devices and installs it when
 * it answers; when it does not (no engine: 通话引擎不可用), calls stay hidden. Runs once per page.
 */
export function installNativeRtc(scope: object = window): Promise<boolean> {
  const target = scope as RtcScope
  if (probe) return probe
  if (!isDesktopHost() || typeof target.RTCPeerConnection !== 'undefined') return Promise.resolve(false)
  probe = rtc.devices().then(
    () => {
      install(target)
      return true
    },
    (e: unknown) => {
      console.warn('通话引擎不可用，通话功能已隐藏', e)
      return false
    },
  )
  return probe
}

/** Test only: as a new page. */
export function _resetNativeRtc(): void {
  installed = false
  probe = null
}
