// getUserMedia and enumerateDevices over the host's capture devices, for the constraints the call
// code asks with: `true`, or a device by `deviceId` (plain, `exact` or `ideal`).
import { rtc, type DeviceChoice } from './rtcCommands'
import { rtcEventsReady } from './rtcEvents'
import { streamOfOpened, type NativeMediaStream } from './tracks'

function firstId(value: ConstrainDOMString | undefined): string | undefined {
  if (typeof value === 'string') return value
  if (Array.isArray(value)) return value[0]
  if (value && typeof value === 'object') return firstId(value.exact ?? value.ideal)
  return undefined
}

export function deviceChoice(constraint: boolean | MediaTrackConstraints | undefined): DeviceChoice {
  if (!constraint) return false
  if (constraint === true) return true
  const deviceId = firstId(constraint.deviceId)
  return deviceId ? { deviceId } : true
}

export async function nativeGetUserMedia(constraints: MediaStreamConstraints = {}): Promise<NativeMediaStream> {
  const audio = deviceChoice(constraints.audio)
  const video = deviceChoice(constraints.video)
  if (!audio && !video) throw new TypeError('媒体请求至少要有音频或视频')
  // A track's `ended` event may come as soon as the device is open.
  await rtcEventsReady()
  const opened = await rtc.mediaOpen({ audio, video })
  return streamOfOpened(opened.streamId, opened.tracks)
}

export async function nativeEnumerateDevices(): Promise<MediaDeviceInfo[]> {
  return (await rtc.devices()).map(({ deviceId, kind, label }) => {
    const info = { deviceId, kind, label, groupId: '' }
    return { ...info, toJSON: () => info }
  })
}
