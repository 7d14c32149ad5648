import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { deferred } from '../calls.testing'
import { nativeGetUserMedia } from './nativeMedia'
import { NativePeerConnection } from './peerConnection'
import type { NativeIceEvent, NativeTrackEvent } from './peerValues'
import { installFakeRtcHost, removeFakeRtcHost, settle, type FakeRtcHost } from './rtcHost.testing'

let host: FakeRtcHost

beforeEach(() => {
  host = installFakeRtcHost()
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  removeFakeRtcHost()
  vi.restoreAllMocks()
})

const commands = () => host.calls.map((c) => c.cmd).filter((cmd) => cmd.startsWith('rtc|peer_'))

async function createdPeer(configuration?: RTCConfiguration): Promise<NativePeerConnection> {
  const peer = new NativePeerConnection(configuration)
  await settle()
  return peer
}

function eventsOf(peer: NativePeerConnection, types: string[]): string[] {
  const seen: string[] = []
  for (const type of types) peer.addEventListener(type, () => seen.push(type))
  return seen
}

describe('one queue per connection', () => {
  it('sends what was called before the host made the peer, in call order, once it has', async () => {
    const created = deferred<unknown>()
    host.answer('rtc|peer_create', () => created.promise)
    const media = await nativeGetUserMedia({ audio: true, video: true })
    const configuration: RTCConfiguration = {
      iceServers: [{ urls: ['turn:127.0.0.1:3478'], username: 'u', credential: 'p' }, { urls: 'stun:127.0.0.1' }],
      iceTransportPolicy: 'relay',
    }

    const peer = new NativePeerConnection(configuration)
    const senders = media.getTracks().map((track) => peer.addTrack(track, media))
    const offer = peer.createOffer()
    await settle()
    expect(commands()).toEqual(['rtc|peer_create'])
    expect(host.argsOf('rtc|peer_create')).toEqual([{ configuration }])
    expect(senders.map((s) => s.track)).toEqual(media.getTracks())

    created.resolve({ peerId: 'peer-9', states: { signaling: 'stable', connection: 'new', iceConnection: 'new', iceGathering: 'new' } })
    host.answer('rtc|peer_add_track', (args) => ({ senderId: `sender-of-${String(args.trackId)}` }))
    host.answer('rtc|peer_create_offer', (args) => ({ type: 'offer', sdp: `v=0 offer of ${String(args.peerId)}` }))

    await expect(offer).resolves.toEqual({ type: 'offer', sdp: 'v=0 offer of peer-9' })
    expect(commands()).toEqual(['rtc|peer_create', 'rtc|peer_add_track', 'rtc|peer_add_track', 'rtc|peer_create_offer'])
    expect(host.argsOf('rtc|peer_add_track')).toEqual(
      media.getTracks().map((t) => ({ peerId: 'peer-9', trackId: t.id, streamId: media.id })),
    )
  })

  it("makes every operation fail with the host's reason when the peer could not be made", async () => {
    host.answer('rtc|peer_create', () => {
      throw '通话引擎不可用：缺少 webrtcbin'
    })
    const [track] = (await nativeGetUserMedia({ audio: true })).getTracks()
    const peer = new NativePeerConnection()
    const sender = peer.addTrack(track)

    await expect(peer.createOffer()).rejects.toThrow('通话引擎不可用：缺少 webrtcbin')
    await expect(peer.setRemoteDescription({ type: 'offer', sdp: 'v=0' })).rejects.toThrow('通话引擎不可用：缺少 webrtcbin')
    await expect(sender.replaceTrack(null)).rejects.toThrow('通话引擎不可用：缺少 webrtcbin')
    expect(commands()).toEqual(['rtc|peer_create'])
  })

  it.each<[string, RTCConfiguration, string]>([
    ['a URL that is no ICE server', { iceServers: [{ urls: 'http://127.0.0.1' }] }, 'SyntaxError'],
    ['a TURN server without its user', { iceServers: [{ urls: 'turn:127.0.0.1' }] }, 'InvalidAccessError'],
  ])('refuses %s at once, as the standard constructor does', (_name, configuration, error) => {
    expect(() => new NativePeerConnection(configuration)).toThrow(expect.objectContaining({ name: error }))
    expect(host.calls).toEqual([])
  })
})

describe('states and events from the host', () => {
  it('updates each state and fires its event, listener and on-handler, in the standard order', async () => {
    const peer = await createdPeer()
    const seen = eventsOf(peer, ['signalingstatechange', 'icegatheringstatechange', 'iceconnectionstatechange', 'connectionstatechange'])
    const handled: string[] = []
    peer.onconnectionstatechange = () => handled.push(peer.connectionState)
    const peerId = 'peer-1'

    host.send({
      peerId,
      type: 'states',
      states: { signaling: 'stable', connection: 'connecting', iceConnection: 'checking', iceGathering: 'gathering' },
    })
    host.send({
      peerId,
      type: 'states',
      states: { signaling: 'stable', connection: 'connecting', iceConnection: 'checking', iceGathering: 'gathering' },
    })
    host.send({
      peerId: 'peer-other',
      type: 'states',
      states: { signaling: 'closed', connection: 'failed', iceConnection: 'failed', iceGathering: 'new' },
    })
    host.send({
      peerId,
      type: 'states',
      states: { signaling: 'stable', connection: 'connected', iceConnection: 'connected', iceGathering: 'complete' },
    })

    expect(seen).toEqual([
      'icegatheringstatechange',
      'iceconnectionstatechange',
      'connectionstatechange',
      'icegatheringstatechange',
      'iceconnectionstatechange',
      'connectionstatechange',
    ])
    expect(handled).toEqual(['connecting', 'connected'])
    expect([peer.signalingState, peer.connectionState, peer.iceConnectionState, peer.iceGatheringState]).toEqual([
      'stable',
      'connected',
      'connected',
      'complete',
    ])
  })

  it('hands out candidates in the standard shape and null once gathering is complete', async () => {
    const peer = await createdPeer()
    const candidates: unknown[] = []
    peer.onicecandidate = (event: NativeIceEvent) =>
      candidates.push(event.candidate && { ...event.candidate.toJSON(), mid: event.candidate.sdpMid })
    const line = 'candidate:1 1 udp 2122260223 10.0.0.2 50000 typ host ufrag Ab12'

    host.send({ peerId: 'peer-1', type: 'icecandidate', candidate: { candidate: line, sdpMid: '0', sdpMLineIndex: 0 } })
    host.send({ peerId: 'peer-1', type: 'icecandidate', candidate: { candidate: line, sdpMid: null, sdpMLineIndex: 1 } })
    host.send({ peerId: 'peer-1', type: 'icecandidate', candidate: null })

    expect(candidates).toEqual([
      { candidate: line, sdpMid: '0', sdpMLineIndex: 0, usernameFragment: 'Ab12', mid: '0' },
      { candidate: line, sdpMid: null, sdpMLineIndex: 1, usernameFragment: 'Ab12', mid: null },
      null,
    ])
  })

  it("puts a peer's tracks into the streams the host names, with their receivers", async () => {
    const peer = await createdPeer()
    const events: NativeTrackEvent[] = []
    peer.ontrack = (event: NativeTrackEvent) => events.push(event)

    host.send({ peerId: 'peer-1', type: 'track', track: { id: 'rx-a', kind: 'audio', label: '远端' }, streamIds: ['s'] })
    host.send({ peerId: 'peer-1', type: 'track', track: { id: 'rx-v', kind: 'video', label: '远端' }, streamIds: ['s'] })

    const [audio, video] = events
    expect(audio.streams[0]).toBe(video.streams[0])
    expect(audio.streams[0].id).toBe('s')
    expect(audio.streams[0].getTracks().map((t) => [t.id, t.kind, t.source])).toEqual([
      ['rx-a', 'audio', 'remote'],
      ['rx-v', 'video', 'remote'],
    ])
    expect(peer.getReceivers()).toEqual([audio.receiver, video.receiver])
    expect(video.receiver.track).toBe(video.track)
  })
})

describe('descriptions', () => {
  it('keeps what the host applied, with the type the page gave it, through offer, answer and rollback', async () => {
    const peer = await createdPeer()
    const offer = await peer.createOffer()
    await peer.setLocalDescription(offer)
    expect(peer.signalingState).toBe('have-local-offer')
    expect(peer.localDescription?.toJSON()).toEqual({ type: 'offer', sdp: `${offer.sdp}\na=candidate-gathered` })

    await peer.setLocalDescription({ type: 'rollback' })
    expect([peer.signalingState, peer.localDescription]).toEqual(['stable', null])

    await peer.setRemoteDescription({ type: 'offer', sdp: 'v=0 offer of the other side' })
    expect(peer.signalingState).toBe('have-remote-offer')
    // Without a description the connection answers, as the standard's does.
    await peer.setLocalDescription()
    expect(peer.signalingState).toBe('stable')
    expect(host.argsOf('rtc|peer_set_local').map((a) => a.type)).toEqual(['offer', 'rollback', 'answer'])
    expect(peer.localDescription?.type).toBe('answer')
    expect(peer.remoteDescription?.toJSON()).toEqual({ type: 'offer', sdp: 'v=0 offer of the other side' })
    expect(JSON.parse(JSON.stringify(peer.remoteDescription))).toEqual({ type: 'offer', sdp: 'v=0 offer of the other side' })
  })

  it.each<[string, (peer: NativePeerConnection) => Promise<unknown>, string]>([
    ['an answer without an offer', (peer) => peer.createAnswer(), '描述无效：没有待应答的提议'],
    ['a description that is no SDP', (peer) => peer.setRemoteDescription({ type: 'offer', sdp: 'hello' }), '描述无效：不是 SDP'],
    ['an answer that answers nothing', (peer) => peer.setRemoteDescription({ type: 'answer', sdp: 'v=0' }), '描述无效：没有发出的提议'],
  ])("rejects %s with the host's reason", async (_name, act, reason) => {
    const peer = await createdPeer()
    await expect(act(peer)).rejects.toThrow(reason)
    expect(peer.signalingState).toBe('stable')
  })
})

describe('remote candidates', () => {
  it('sends candidates once a remote description is set, and takes the end of candidates without a word to the host', async () => {
    const peer = await createdPeer()
    await expect(peer.addIceCandidate({ candidate: 'candidate:1 1 udp 1 10.0.0.1 9 typ host', sdpMid: '0' })).rejects.toMatchObject({
      name: 'InvalidStateError',
    })
    await expect(peer.addIceCandidate({ candidate: 'candidate:1 1 udp 1 10.0.0.1 9 typ host' })).rejects.toBeInstanceOf(TypeError)

    // Not awaited: the queue applies the description before the candidate's turn.
    void peer.setRemoteDescription({ type: 'offer', sdp: 'v=0 offer' })
    await peer.addIceCandidate({ candidate: 'candidate:1 1 udp 1 10.0.0.1 9 typ host', sdpMLineIndex: 0 })
    await peer.addIceCandidate(null)
    await peer.addIceCandidate({ candidate: '', sdpMid: '0' })

    expect(host.argsOf('rtc|peer_add_candidate')).toEqual([
      { peerId: 'peer-1', candidate: 'candidate:1 1 udp 1 10.0.0.1 9 typ host', sdpMid: null, sdpMLineIndex: 0 },
    ])
  })
})

describe('stats', () => {
  it("is a report keyed by the stats' ids", async () => {
    const media = await nativeGetUserMedia({ audio: true, video: true })
    const peer = await createdPeer()
    for (const track of media.getTracks()) peer.addTrack(track, media)

    const report = await peer.getStats()

    expect([...report.keys()]).toEqual(['outbound-0', 'outbound-1'])
    expect(report.get('outbound-1')).toMatchObject({ type: 'outbound-rtp', kind: 'video', bytesSent: 2400, packetsSent: 20 })
  })
})

describe('closing', () => {
  it('closes the peer on the host once, ends its remote tracks and fires nothing more', async () => {
    const peer = await createdPeer()
    host.send({ peerId: 'peer-1', type: 'track', track: { id: 'rx-a', kind: 'audio', label: '远端' }, streamIds: ['s'] })
    const [receiver] = peer.getReceivers()
    const ended = vi.fn()
    receiver.track.onended = ended
    const seen = eventsOf(peer, ['connectionstatechange', 'icecandidate', 'track', 'signalingstatechange'])

    peer.close()
    peer.close()
    host.send({
      peerId: 'peer-1',
      type: 'states',
      states: { signaling: 'stable', connection: 'failed', iceConnection: 'failed', iceGathering: 'new' },
    })
    host.send({ peerId: 'peer-1', type: 'icecandidate', candidate: null })
    host.send({ type: 'ended', trackId: 'rx-a' })
    await settle()

    expect(host.argsOf('rtc|peer_close')).toEqual([{ peerId: 'peer-1' }])
    expect([peer.signalingState, peer.connectionState, peer.iceConnectionState]).toEqual(['closed', 'closed', 'closed'])
    expect(seen).toEqual([])
    expect(receiver.track.readyState).toBe('ended')
    expect(ended).not.toHaveBeenCalled()
  })

  it('rejects what is called later, and never settles what was waiting for the host', async () => {
    const [track] = (await nativeGetUserMedia({ audio: true })).getTracks()
    const peer = await createdPeer()
    const offering = deferred<unknown>()
    host.answer('rtc|peer_create_offer', () => offering.promise)
    const settled = vi.fn()
    peer.createOffer().then(settled, settled)
    await settle()

    peer.close()
    offering.resolve({ type: 'offer', sdp: 'v=0 late' })
    await settle()

    expect(settled).not.toHaveBeenCalled()
    await expect(peer.createOffer()).rejects.toMatchObject({ name: 'InvalidStateError' })
    await expect(peer.setRemoteDescription({ type: 'answer', sdp: 'v=0' })).rejects.toMatchObject({ name: 'InvalidStateError' })
    expect(() => peer.addTrack(track)).toThrow(expect.objectContaining({ name: 'InvalidStateError' }))
    expect((await peer.getStats()).size).toBe(0)
  })

  it('closes a peer the host made after the page had closed it', async () => {
    const created = deferred<unknown>()
    host.answer('rtc|peer_create', () => created.promise)
    const peer = new NativePeerConnection()
    await settle()
    peer.close()
    expect(host.argsOf('rtc|peer_close')).toEqual([])

    created.resolve({ peerId: 'peer-late', states: { signaling: 'stable', connection: 'new', iceConnection: 'new', iceGathering: 'new' } })
    await settle()
    expect(host.argsOf('rtc|peer_close')).toEqual([{ peerId: 'peer-late' }])
  })
})
