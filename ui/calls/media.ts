// Where calls take their microphone and camera from: the desktop host's engine where it is
// installed, the browser's mediaDevices otherwise (which the rest of the page keeps either way).
import { nativeEnumerateDevices, nativeGetUserMedia, nativeRtcInstalled } from './native'

export const callMedia = {
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream> {
    if (nativeRtcInstalled()) return nativeGetUserMedia(constraints) as unknown as Promise<MediaStream>
    return navigator.mediaDevices.getUserMedia(constraints)
  },
  enumerateDevices(): Promise<MediaDeviceInfo[]> {
    if (nativeRtcInstalled()) return nativeEnumerateDevices()
    return navigator.mediaDevices.enumerateDevices()
  },
}
