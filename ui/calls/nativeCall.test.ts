// A whole one-to-one call between two call windows of one desktop host page, each on the host's
// engine through the native RTCPeerConnection: the call code runs as it does in a browser.
import { afterEach, expect, it, vi } from 'vitest'
import { CallWindow, initialCallView, type CallSignalling } from './callWindow'
import { callHarness, signal, type CallHarness } from './calls.testing'
import { callMedia } from './media'
import { installNativeRtc, isNativeStream } from './native'
import { installFakeRtcHost, removeFakeRtcHost, type FakeRtcHost } from './native/rtcHost.testing'

const CALLER = 1
const CALLEE = 7

afterEach(() => {
  removeFakeRtcHost()
  delete (window as unknown as Record<string, unknown>).RTCPeerConnection
  delete (window as unknown as Record<string, unknown>).RTCSessionDescription
  delete (window as unknown as Record<string, unknown>).RTCIceCandidate
  delete (window as unknown as Record<string, unknown>).MediaStream
})

// The service between the two: each request of one side arrives at the other as its push event.
function relay(from: number, to: () => CallWindow, ring: () => void): CallSignalling {
  const deliver = (type: string, content = '') => {
    setTimeout(() => to().onSignal(type, signal('9xx', from, content)), 0)
    return Promise.resolve({ code: 200 })
  }
  return {
    callVoice: () => (setTimeout(ring, 0), Promise.resolve({ code: 200 })),
    callVideo: () => (setTimeout(ring, 0), Promise.resolve({ code: 200 })),
    acceptCall: () => deliver('acceptRtc'),
    rejectCall: () => deliver('rejectCall'),
    cancelCall: () => deliver('cancelCall'),
    hangupCall: () => deliver('handleUp'),
    sendOffer: (_peer, sdp) => deliver('acceptOffer', sdp),
    sendAnswer: (_peer, sdp) => deliver('answer', sdp),
    sendIce: (_peer, candidate) => deliver('transmitIce', candidate),
  }
}

function side(me: number, harness: CallHarness, signalling: CallSignalling): CallWindow {
  harness.deps = {
    ...harness.deps,
    signalling,
    meId: () => me,
    createPeer: () => new RTCPeerConnection({ iceServers: [{ urls: 'stun:127.0.0.1:3478' }] }),
    getMedia: (constraints) => callMedia.getUserMedia(constraints),
  }
  return new CallWindow(initialCallView(), harness.deps)
}

it('dials, rings, answers, exchanges offer, answer and candidates, shows the peer and hangs up, all on the host engine', async () => {
  const host: FakeRtcHost = installFakeRtcHost({ live: true })
  expect(await installNativeRtc()).toBe(true)
  const a = callHarness()
  const b = callHarness()
  // checkCall lets the call through to the callee and raises its flags.
  const ringCallee = () => {
    b.flags.onLine = true
    b.flags.callId = CALLER
    callee.ring('videod', CALLER)
  }
  const caller: CallWindow = side(
    CALLER,
    a,
    relay(CALLER, () => callee, ringCallee),
  )
  const callee: CallWindow = side(
    CALLEE,
    b,
    relay(
      CALLEE,
      () => caller,
      () => {},
    ),
  )

  expect(caller.call('video', CALLEE)).toBe(true)
  await vi.waitFor(() => expect(callee.view.phase).toBe('Ringing'))
  await vi.waitFor(() => expect(callee.view.localStream).not.toBeNull())
  callee.accept()
  await vi.waitFor(() => expect([caller.view.phase, callee.view.phase]).toEqual(['Connected', 'Connected']))

  const [callerPeer, calleePeer] = [...new Set(host.argsOf('rtc|peer_add_track').map((args) => args.peerId))]
  // Each side shows the other's camera and microphone, as tracks the host received.
  const sent = (w: CallWindow) => w.view.localStream!.getTracks().map((t) => `rx-${t.id}`)
  expect(caller.view.remoteStream!.getTracks().map((t) => t.id)).toEqual(sent(callee))
  expect(callee.view.remoteStream!.getTracks().map((t) => t.id)).toEqual(sent(caller))
  expect(isNativeStream(caller.view.remoteStream)).toBe(true)
  // Offer and answer went through the host, and each side applied the other's candidate.
  expect(host.argsOf('rtc|peer_set_local').map((args) => args.type)).toEqual(['offer', 'answer'])
  expect(host.argsOf('rtc|peer_set_remote').map((args) => args.type)).toEqual(['offer', 'answer'])
  await vi.waitFor(() => expect(host.argsOf('rtc|peer_add_candidate')).toHaveLength(2))
  const applied = host
    .argsOf('rtc|peer_add_candidate')
    .map((args) => [args.peerId, /ufrag (\S+)/.exec(String(args.candidate))?.[1], args.sdpMLineIndex])
  expect(applied).toEqual(
    expect.arrayContaining([
      [calleePeer, callerPeer, 0],
      [callerPeer, calleePeer, 0],
    ]),
  )

  caller.hangUp()
  await vi.waitFor(() => expect(callee.view.phase).toBe('Closing'))
  expect(host.argsOf('rtc|peer_close')).toHaveLength(2)
  const stopped = host.argsOf('rtc|track_stop').map((args) => args.trackId)
  expect(stopped).toEqual(
    expect.arrayContaining([...caller.view.localStream!.getTracks(), ...callee.view.localStream!.getTracks()].map((t) => t.id)),
  )
  expect(a.records.map((r) => r.mine)).toEqual([true])
  expect(b.toasts).toEqual(['对方开始挂断电话'])
  caller.dispose()
  callee.dispose()
})
