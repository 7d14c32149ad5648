// The host's call engine as typed calls: one function per `rtc|…` bridge command. Failures reject
// with the host's own text (a BridgeError).
import { invoke } from '@/shell/bridge'

export interface HostDevice {
  deviceId: string
  kind: 'audioinput' | 'videoinput' | 'audiooutput'
  label: string
}

/** Nothing, the default device, or this one. */
export type DeviceChoice = boolean | { deviceId: string }

export interface HostTrack {
  id: string
  kind: 'audio' | 'video'
  label: string
  deviceId?: string
}

export interface OpenedMedia {
  streamId: string
  tracks: HostTrack[]
}

export interface PeerStates {
  signaling: RTCSignalingState
  connection: RTCPeerConnectionState
  iceConnection: RTCIceConnectionState
  iceGathering: RTCIceGatheringState
}

export interface HostIceServer {
  urls: string | string[]
  username?: string
  credential?: string
}

export interface HostConfiguration {
  iceServers: HostIceServer[]
  iceTransportPolicy?: RTCIceTransportPolicy
}

export interface HostDescription {
  type: 'offer' | 'answer'
  sdp: string
}

export interface DescriptionOutcome {
  states: PeerStates
  localSdp: string
  remoteSdp: string
}

export interface HostCandidate {
  candidate: string
  sdpMid: string | null
  sdpMLineIndex: number | null
}

export interface HostStats {
  id: string
  type: 'outbound-rtp' | 'inbound-rtp'
  kind: 'audio' | 'video'
  timestamp: number
  bytesSent?: number
  packetsSent?: number
  bytesReceived?: number
  packetsReceived?: number
  framesDecoded?: number
  audioLevel?: number
}

export interface ViewPlacement {
  viewId: string
  trackId: string
  x: number
  y: number
  width: number
  height: number
  visible: boolean
  mirror: boolean
  fit: 'cover' | 'contain'
  /** Parts of the page that stay visible above the view. */
  holes: PageRect[]
}

export interface PageRect {
  x: number
  y: number
  width: number
  height: number
}

type PeerArgs<T = object> = { peerId: string } & T

export const rtc = {
  devices: () => invoke<HostDevice[]>('rtc|devices'),
  mediaOpen: (choice: { audio: DeviceChoice; video: DeviceChoice }) => invoke<OpenedMedia>('rtc|media_open', choice),
  trackEnable: (trackId: string, enabled: boolean) => invoke<null>('rtc|track_enable', { trackId, enabled }),
  trackStop: (trackId: string) => invoke<null>('rtc|track_stop', { trackId }),
  trackMeter: (trackId: string, on: boolean) => invoke<null>('rtc|track_meter', { trackId, on }),
  peerCreate: (configuration: HostConfiguration) => invoke<{ peerId: string; states: PeerStates }>('rtc|peer_create', { configuration }),
  peerAddTrack: (args: PeerArgs<{ trackId: string; streamId: string }>) => invoke<{ senderId: string }>('rtc|peer_add_track', args),
  peerReplaceTrack: (args: PeerArgs<{ senderId: string; trackId: string | null }>) => invoke<null>('rtc|peer_replace_track', args),
  peerCreateOffer: (peerId: string) => invoke<HostDescription>('rtc|peer_create_offer', { peerId }),
  peerCreateAnswer: (peerId: string) => invoke<HostDescription>('rtc|peer_create_answer', { peerId }),
  peerSetLocal: (args: PeerArgs<{ type: RTCSdpType; sdp: string }>) => invoke<DescriptionOutcome>('rtc|peer_set_local', args),
  peerSetRemote: (args: PeerArgs<{ type: RTCSdpType; sdp: string }>) => invoke<DescriptionOutcome>('rtc|peer_set_remote', args),
  peerAddCandidate: (args: PeerArgs<HostCandidate>) => invoke<null>('rtc|peer_add_candidate', { ...args }),
  peerStats: (peerId: string) => invoke<HostStats[]>('rtc|peer_stats', { peerId }),
  peerClose: (peerId: string) => invoke<null>('rtc|peer_close', { peerId }),
  viewPlace: (placement: ViewPlacement) => invoke<null>('rtc|view_place', { ...placement }),
  viewRemove: (viewId: string) => invoke<null>('rtc|view_remove', { viewId }),
}
