// Where a call's peer connection and ring timeout take their settings from: the build's ICE servers,
// and the test settings an end-to-end run puts on the page before the app loads.
import type { IceServer } from '@/shell/siteinfo'
import { RING_TIMEOUT_MS } from './callWindow'

/**
 * Test settings: `window.__LUMO_CALL_SETTINGS__`, set by an init script of the end-to-end tests, never
 * by the app. `iceServers` replaces the build's servers (a test TURN server and its user),
 * `iceTransportPolicy` "relay" allows relayed candidates only, `ringTimeoutMs` shortens the 60 s ring.
 */
export interface CallTestSettings {
  iceServers?: RTCIceServer[]
  iceTransportPolicy?: RTCIceTransportPolicy
  ringTimeoutMs?: number
}

declare global {
  interface Window {
    __LUMO_CALL_SETTINGS__?: CallTestSettings
  }
}

export function rtcConfiguration(built: readonly IceServer[], test: CallTestSettings = {}): RTCConfiguration {
  const config: RTCConfiguration = { iceServers: test.iceServers ?? built.map((server) => ({ ...server })) }
  if (test.iceTransportPolicy) config.iceTransportPolicy = test.iceTransportPolicy
  return config
}

export function ringTimeoutMs(test: CallTestSettings = {}): number {
  const ms = test.ringTimeoutMs
  return typeof ms === 'number' && Number.isFinite(ms) && ms > 0 ? ms : RING_TIMEOUT_MS
}

export function testSettings(): CallTestSettings {
  return window.__LUMO_CALL_SETTINGS__ ?? {}
}
