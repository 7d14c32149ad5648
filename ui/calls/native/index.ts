// The page side of calls in the desktop host: a standards-shaped RTCPeerConnection, media tracks,
// capture, native video views and loudness, all over the host's `rtc|…` bridge commands.
export { installNativeRtc, nativeRtcInstalled } from './install'
export { nativeEnumerateDevices, nativeGetUserMedia } from './nativeMedia'
export { meterTrack } from './meter'
export { NativePeerConnection, NativeRtpSender } from './peerConnection'
export { isNativeStream, NativeMediaStream, NativeMediaStreamTrack } from './tracks'
export { showNativeVideo } from './videoView'
