import { shallowRef } from 'vue'

// Which features have landed. A control of a feature that has not is hidden, never shown empty;
// the change that brings a feature switches it on here.
export const LANDED = Object.freeze({
  contacts: true,
  groups: true,
  organization: true,
  calls: true,
  // Group calls and the call-record pages.
  groupCalls: true,
  tray: false,
  sounds: false,
  notifications: false,
  updates: false,
  moments: true,
  officialAccounts: true,
  favorites: true,
  // Profile, settings, skins and "关于".
  settings: true,
  screenshots: false,
  browser: false,
})

export type Feature = keyof typeof LANDED

export type Landed = (feature: Feature) => boolean

// The desktop host's own call engine answered (its pages' WebKit has no WebRTC). Reactive, so that
// views set up before it answered show the call entries once it has.
const hostCallEngine = shallowRef(false)

export function markHostCallEngine(): void {
  hostCallEngine.value = true
}

/**
 * Whether this page can hold a call: WebRTC and media capture, from the web engine or from the
 * desktop host's engine. Without either no call control is offered.
 */
export function webRtcAvailable(scope: { RTCPeerConnection?: unknown; navigator?: { mediaDevices?: unknown } } = globalThis): boolean {
  const hostEngine = hostCallEngine.value
  return typeof scope.RTCPeerConnection !== 'undefined' && (hostEngine || Boolean(scope.navigator?.mediaDevices))
}

const NEEDS_WEBRTC: readonly Feature[] = ['calls', 'groupCalls']

/** A feature that has landed and that this page can run (calls need WebRTC). */
export const landed: Landed = (feature) => LANDED[feature] && (!NEEDS_WEBRTC.includes(feature) || webRtcAvailable())
