// Device identity sent with every bind.

const DEVICE_ID_PATTERN = 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx'

/** 32 lower-case hex digits seeded by the clock, version nibble "4", variant nibble 8–b. */
export function createDeviceId(now: number = Date.now(), random: () => number = Math.random): string {
  let d = now
  return DEVICE_ID_PATTERN.replace(/[xy]/g, (c) => {
    const r = Math.trunc((d + random() * 16) % 16)
    d = Math.floor(d / 16)
    return (c === 'x' ? r : (r & 0x3) | 0x8).toString(16)
  }).replace(/-/g, '')
}

export interface EngineInfo {
  deviceName: string
  osVersion: string
}

const ENGINES: ReadonlyArray<{ marker: string; deviceName: string; version: RegExp }> = [
  { marker: 'msie', deviceName: 'IE', version: /msie ([\d.]+)/ },
  { marker: 'firefox', deviceName: 'Firefox', version: /firefox\/([\d.]+)/ },
  { marker: 'chrome', deviceName: 'Chrome', version: /chrome\/([\d.]+)/ },
  { marker: 'opera', deviceName: 'Opera', version: /opera.([\d.]+)/ },
  { marker: 'safari', deviceName: 'Safari', version: /version\/([\d.]+)/ },
]

/** Engine name and version from a user-agent text; the first listed engine it mentions wins. */
export function engineInfo(userAgent: string): EngineInfo {
  const ua = userAgent.toLowerCase()
  const engine = ENGINES.find((e) => ua.includes(e.marker))
  if (!engine) return { deviceName: 'Other', osVersion: '1.0.0' }
  return { deviceName: engine.deviceName, osVersion: engine.version.exec(ua)?.[1] ?? '' }
}

/** This device's id as the push channel binds it: kept in local storage under "deviceId", created once. */
export function storedDeviceId(
  storage: Pick<Storage, 'getItem' | 'setItem'> = window.localStorage,
  now: number = Date.now(),
  random: () => number = Math.random,
): string {
  let deviceId = storage.getItem('deviceId')
  if (!deviceId) {
    deviceId = createDeviceId(now, random)
    storage.setItem('deviceId', deviceId)
  }
  return deviceId
}
