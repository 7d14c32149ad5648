// Stand-in for the desktop host's call engine behind the bridge (the layer below the native shim):
// peers with signalling states, capture tracks, descriptions that name their tracks, and, when
// `live`, the events a host sends on its own (candidates after a local description, the peer's
// tracks and the connected states once both sides agree, ended tracks when a peer closes).
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '@/shell/bridge.testing'
import type { DescriptionOutcome, HostTrack, PeerStates } from './rtcCommands'
import { _resetRtcEvents } from './rtcEvents'
import { _resetNativeRtc } from './install'

type Args = Record<string, unknown>
type Reply = (args: Args) => unknown

interface FakePeer {
  states: PeerStates
  localSdp: string
  remoteSdp: string
  agreedLocal: string
  senders: { trackId: string; streamId: string }[]
  remoteTracks: string[]
}

export interface FakeRtcHost {
  bridge: FakeBridge
  /** Every `rtc|…` command the page sent, in order. */
  calls: { cmd: string; args: Args }[]
  /** From now on `cmd` answers with `reply` (throw a string to reject, as the host does). */
  answer(cmd: string, reply: Reply): void
  /** The host sends the page an `rtc` event. */
  send(payload: Record<string, unknown>): void
  /** The calls to `cmd`, their arguments. */
  argsOf(cmd: string): Args[]
}

export const HOST_DEVICES = [
  { deviceId: 'mic-1', kind: 'audioinput', label: '测试麦克风' },
  { deviceId: 'cam-1', kind: 'videoinput', label: '测试摄像头' },
]

const initialStates = (): PeerStates => ({ signaling: 'stable', connection: 'new', iceConnection: 'new', iceGathering: 'new' })

export function installFakeRtcHost(options: { live?: boolean } = {}): FakeRtcHost {
  _resetRtcEvents()
  _resetNativeRtc()
  const bridge = installFakeBridge()
  const peers = new Map<string, FakePeer>()
  const tracks = new Map<string, HostTrack & { ended: boolean }>()
  const replies = new Map<string, Reply>()
  let serial = 0
  const next = (prefix: string) => `${prefix}-${++serial}`
  const later = (run: () => void) => setTimeout(run, 0)

  const peerOf = (args: Args) => {
    const peer = peers.get(String(args.peerId))
    if (!peer) throw `找不到连接：${String(args.peerId)}`
    return peer
  }
  const trackOf = (id: unknown) => {
    const track = tracks.get(String(id))
    if (!track || track.ended) throw `找不到媒体轨道：${String(id)}`
    return track
  }
  const outcome = (peer: FakePeer): DescriptionOutcome => ({
    states: { ...peer.states },
    localSdp: peer.localSdp,
    remoteSdp: peer.remoteSdp,
  })
  const setStates = (peerId: string, peer: FakePeer, change: Partial<PeerStates>) => {
    peer.states = { ...peer.states, ...change }
    host.send({ peerId, type: 'states', states: { ...peer.states } })
  }
  // A description names its peer and, per sent track, its stream and kind.
  const describe = (type: string, peerId: string, peer: FakePeer) =>
    [`v=0 ${type} of ${peerId}`, ...peer.senders.map((s) => `a=msid:${s.streamId} ${s.trackId} ${trackOf(s.trackId).kind}`)].join('\n')

  const gather = (peerId: string, peer: FakePeer) =>
    later(() => {
      if (!peers.has(peerId)) return
      setStates(peerId, peer, { iceGathering: 'gathering' })
      const candidate = `candidate:1 1 udp 2122260223 127.0.0.1 ${40000 + serial} typ host ufrag ${peerId}`
      host.send({ peerId, type: 'icecandidate', candidate: { candidate, sdpMid: '0', sdpMLineIndex: 0 } })
      host.send({ peerId, type: 'icecandidate', candidate: null })
      setStates(peerId, peer, { iceGathering: 'complete' })
    })

  const receive = (peerId: string, peer: FakePeer) =>
    later(() => {
      if (!peers.has(peerId)) return
      for (const line of peer.remoteSdp.split('\n').filter((l) => l.startsWith('a=msid:'))) {
        const [streamId, sentId, kind] = line.slice('a=msid:'.length).split(' ')
        const id = `rx-${sentId}`
        if (peer.remoteTracks.includes(id)) continue
        peer.remoteTracks.push(id)
        tracks.set(id, { id, kind: kind as 'audio' | 'video', label: `远端 ${kind}`, ended: false })
        host.send({ peerId, type: 'track', track: { id, kind, label: `远端 ${kind}` }, streamIds: [streamId] })
      }
      if (peer.states.signaling === 'stable' && peer.localSdp)
        setStates(peerId, peer, { iceConnection: 'connected', connection: 'connected' })
    })

  const engine: Record<string, Reply> = {
    'rtc|devices': () => HOST_DEVICES,
    'rtc|media_open': (args) => {
      const opened: HostTrack[] = []
      for (const kind of ['audio', 'video'] as const) {
        const choice = args[kind]
        if (!choice) continue
        const deviceId =
          typeof choice === 'object' ? String((choice as { deviceId: string }).deviceId) : kind === 'audio' ? 'mic-1' : 'cam-1'
        if (!HOST_DEVICES.some((d) => d.deviceId === deviceId)) throw `无法打开设备：${deviceId}`
        const track = { id: next(`${kind}-track`), kind, label: kind === 'audio' ? '测试麦克风' : '测试摄像头', deviceId }
        tracks.set(track.id, { ...track, ended: false })
        opened.push(track)
      }
      return { streamId: next('stream'), tracks: opened }
    },
    'rtc|track_enable': (args) => void trackOf(args.trackId),
    'rtc|track_meter': (args) => void trackOf(args.trackId),
    'rtc|track_stop': (args) => {
      trackOf(args.trackId).ended = true
      return null
    },
    'rtc|peer_create': () => {
      const peerId = next('peer')
      peers.set(peerId, { states: initialStates(), localSdp: '', remoteSdp: '', agreedLocal: '', senders: [], remoteTracks: [] })
      return { peerId, states: initialStates() }
    },
    'rtc|peer_add_track': (args) => {
      const peer = peerOf(args)
      trackOf(args.trackId)
      peer.senders.push({ trackId: String(args.trackId), streamId: String(args.streamId) })
      return { senderId: next('sender') }
    },
    'rtc|peer_replace_track': (args) => {
      peerOf(args)
      if (args.trackId !== null) trackOf(args.trackId)
      return null
    },
    'rtc|peer_create_offer': (args) => ({ type: 'offer', sdp: describe('offer', String(args.peerId), peerOf(args)) }),
    'rtc|peer_create_answer': (args) => {
      const peer = peerOf(args)
      if (peer.states.signaling !== 'have-remote-offer') throw '描述无效：没有待应答的提议'
      return { type: 'answer', sdp: describe('answer', String(args.peerId), peer) }
    },
    'rtc|peer_set_local': (args) => {
      const peerId = String(args.peerId)
      const peer = peerOf(args)
      if (args.type === 'rollback') {
        peer.localSdp = peer.agreedLocal
        peer.states.signaling = 'stable'
        return outcome(peer)
      }
      peer.localSdp = `${String(args.sdp)}\na=candidate-gathered`
      peer.states.signaling = args.type === 'offer' ? 'have-local-offer' : 'stable'
      if (peer.states.signaling === 'stable') peer.agreedLocal = peer.localSdp
      if (options.live) gather(peerId, peer)
      if (options.live && peer.states.signaling === 'stable') receive(peerId, peer)
      return outcome(peer)
    },
    'rtc|peer_set_remote': (args) => {
      const peerId = String(args.peerId)
      const peer = peerOf(args)
      const sdp = String(args.sdp)
      if (!sdp.startsWith('v=0')) throw '描述无效：不是 SDP'
      if (args.type === 'answer' && peer.states.signaling !== 'have-local-offer') throw '描述无效：没有发出的提议'
      peer.remoteSdp = sdp
      peer.states.signaling = args.type === 'offer' ? 'have-remote-offer' : 'stable'
      if (peer.states.signaling === 'stable') peer.agreedLocal = peer.localSdp
      if (options.live) receive(peerId, peer)
      return outcome(peer)
    },
    'rtc|peer_add_candidate': (args) => {
      if (!peerOf(args).remoteSdp) throw '描述无效：尚无远端描述'
      return null
    },
    'rtc|peer_stats': (args) => {
      const peer = peerOf(args)
      return peer.senders.map((s, i) => ({
        id: `outbound-${i}`,
        type: 'outbound-rtp',
        kind: trackOf(s.trackId).kind,
        timestamp: 1_700_000_000_000,
        bytesSent: 1200 * (i + 1),
        packetsSent: 10 * (i + 1),
      }))
    },
    'rtc|peer_close': (args) => {
      const peerId = String(args.peerId)
      const peer = peerOf(args)
      peers.delete(peerId)
      for (const id of peer.remoteTracks) {
        tracks.get(id)!.ended = true
        later(() => host.send({ type: 'ended', trackId: id }))
      }
      return null
    },
    'rtc|view_place': () => null,
    'rtc|view_remove': () => null,
  }

  const fallback = bridge.invoke.bind(bridge)
  const host: FakeRtcHost = {
    bridge,
    calls: [],
    answer: (cmd, reply) => void replies.set(cmd, reply),
    send: (payload) => bridge.fire('rtc', payload),
    argsOf: (cmd) => host.calls.filter((c) => c.cmd === cmd).map((c) => c.args),
  }
  bridge.invoke = async (cmd, args = {}) => {
    if (!cmd.startsWith('rtc|')) return fallback(cmd, args)
    host.calls.push({ cmd, args })
    const reply = replies.get(cmd) ?? engine[cmd]
    if (!reply) throw `未知命令：${cmd}`
    const value = await reply(args)
    return value === undefined ? null : value
  }
  return host
}

export function removeFakeRtcHost(): void {
  removeFakeBridge()
  _resetRtcEvents()
  _resetNativeRtc()
}

/** Lets the bridge's answers and the host's own events reach the page. */
export async function settle(rounds = 5): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise((resolve) => setTimeout(resolve, 0))
}
