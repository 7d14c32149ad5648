import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { CallWindow, CLOSING_MS, initialCallView } from './callWindow'
import { callHarness, deferred, ME, only, signal, streamOf, type CallHarness, type FakeStream } from './calls.testing'

const PEER = 7
let h: CallHarness
let w: CallWindow

beforeEach(() => {
  vi.useFakeTimers()
  h = callHarness()
  w = new CallWindow(initialCallView(), h.deps)
})
afterEach(() => vi.useRealTimers())

const settle = async () => {
  await vi.advanceTimersByTimeAsync(0)
}
const peer = () => h.peers[h.peers.length - 1]
const requests = () => h.log.filter(([name]) => String(name).startsWith('/webrtc/'))
const remote = () => streamOf('audio', 'video')

// Each phase of the table, reached the way a real call reaches it.
async function dialling(kind: 'voice' | 'video' = 'voice') {
  w.call(kind, PEER)
  await settle()
}
async function negotiating(kind: 'voice' | 'video' = 'voice') {
  await dialling(kind)
  w.onSignal('acceptRtc', signal('902', PEER))
  await settle()
}
async function connectedCaller(kind: 'voice' | 'video' = 'voice') {
  await negotiating(kind)
  w.onSignal('answer', signal('909', PEER, 'answer-sdp'))
  await settle()
  peer().receive(remote())
}
async function ringing(kind: 'voiced' | 'videod' = 'voiced') {
  // checkCall raises the flags for an incoming call.
  w.ring(kind, PEER)
  h.flags.onLine = true
  h.flags.callId = PEER
  await settle()
}
async function accepted(kind: 'voiced' | 'videod' = 'voiced') {
  await ringing(kind)
  w.accept()
}
async function connectedCallee(kind: 'voiced' | 'videod' = 'voiced') {
  await accepted(kind)
  w.onSignal('acceptOffer', signal('908', PEER, 'offer-sdp'))
  await settle()
  peer().receive(remote())
}

describe('an outgoing call', () => {
  it('rings the peer only once its tracks are on the connection, then offers, applies the answer and connects', async () => {
    await dialling('video')
    expect(w.view).toMatchObject({ phase: 'Dialling', visible: true, rtcType: 'video', userId: PEER, username: '小七' })
    expect(h.flags.onLine).toBe(true)
    expect(only(h.log, 'ring', 'addTrack', '/webrtc/video')).toEqual([
      ['ring', 'video'],
      ['addTrack', 'audio'],
      ['addTrack', 'video'],
      ['/webrtc/video', PEER],
    ])

    w.onSignal('acceptRtc', signal('902', PEER))
    await settle()
    expect(w.view.phase).toBe('Negotiating')
    expect(only(h.log, '/webrtc/transmit/offer')).toEqual([['/webrtc/transmit/offer', PEER, 'offer-sdp']])

    w.onSignal('answer', signal('909', PEER, 'answer-sdp'))
    await settle()
    expect(peer().remoteDescription).toEqual({ type: 'answer', sdp: 'answer-sdp' })

    const incoming = remote()
    peer().receive(incoming)
    expect(w.view.phase).toBe('Connected')
    expect(w.view.remoteStream).toBe(incoming)
    expect(h.log.at(-1)).toEqual(['stopRing'])
  })

  it("sends its candidates in the standard form and applies the callee's form", async () => {
    await negotiating()
    const line = 'candidate:1 1 udp 2122260223 192.168.1.2 50000 typ host'
    peer().gather({ candidate: line, sdpMid: '0', sdpMLineIndex: 0, usernameFragment: 'ab' })
    expect(only(h.log, '/webrtc/transmit/ice')).toEqual([
      ['/webrtc/transmit/ice', PEER, JSON.stringify({ candidate: line, sdpMid: '0', sdpMLineIndex: 0, usernameFragment: 'ab' })],
    ])
    w.onSignal('answer', signal('909', PEER, 'answer-sdp'))
    await settle()
    w.onSignal(
      'transmitIce',
      signal('907', PEER, JSON.stringify({ sdp: line, candidate: line, adapterType: 'UNKNOWN', sdpMid: '0', sdpMLineIndex: 0 })),
    )
    expect(peer().candidates).toEqual([{ candidate: line, sdpMid: '0', sdpMLineIndex: 0, usernameFragment: null }])
  })

  it.each([
    ['while another call rings', true],
    ['after the callee accepted mine', 2 as const],
  ])('is refused %s', (_case, onLine) => {
    h.flags.onLine = onLine
    expect(w.call('voice', PEER)).toBe(false)
    expect(h.toasts).toEqual(['当前正在通话中'])
    expect(w.view.visible).toBe(false)
    expect(h.peers).toEqual([])
  })
})

describe('an incoming call', () => {
  it('previews its media while ringing, sends nothing until accepted, and answers the offer with its tracks', async () => {
    await ringing('videod')
    expect(w.view).toMatchObject({ phase: 'Ringing', rtcType: 'videod' })
    expect(w.view.localStream).not.toBeNull()
    expect(requests()).toEqual([])

    w.accept()
    expect(h.flags.onLine).toBe(2)
    expect(requests()).toEqual([['/webrtc/accept', PEER]])

    w.onSignal('acceptOffer', signal('908', PEER, 'offer-sdp'))
    await settle()
    expect(only(h.log, 'setRemoteDescription', 'createAnswer', '/webrtc/transmit/answer')).toEqual([
      ['setRemoteDescription', 'offer', 'offer-sdp'],
      ['createAnswer', ['audio', 'video']],
      ['/webrtc/transmit/answer', PEER, 'answer-sdp'],
    ])
  })

  it('answers an offer that came before its own media only once the tracks are added', async () => {
    const media = deferred<FakeStream>()
    h.media = () => media.promise
    w.ring('voiced', PEER)
    w.accept()
    w.onSignal('acceptOffer', signal('908', PEER, 'offer-sdp'))
    await settle()
    expect(only(h.log, 'createAnswer')).toEqual([])
    media.resolve(streamOf('audio'))
    await settle()
    expect(only(h.log, 'addTrack', 'createAnswer')).toEqual([
      ['addTrack', 'audio'],
      ['createAnswer', ['audio']],
    ])
  })

  it('keeps candidates that came before the offer and applies them after it, sending its own in the callee form', async () => {
    await accepted()
    const line = 'candidate:2 1 udp 1 10.0.0.9 40000 typ host'
    w.onSignal('transmitIce', signal('907', PEER, JSON.stringify({ candidate: line, sdpMid: '0', sdpMLineIndex: 0 })))
    expect(peer().candidates).toEqual([])
    w.onSignal('acceptOffer', signal('908', PEER, 'offer-sdp'))
    await settle()
    expect(only(h.log, 'setRemoteDescription', 'addIceCandidate')).toEqual([
      ['setRemoteDescription', 'offer', 'offer-sdp'],
      ['addIceCandidate', line],
    ])
    peer().gather({ candidate: line, sdpMid: '0', sdpMLineIndex: 0 })
    const [, , sent] = only(h.log, '/webrtc/transmit/ice')[0]
    expect(Object.keys(JSON.parse(String(sent)))).toEqual(['sdp', 'candidate', 'adapterType', 'sdpMid', 'sdpMLineIndex'])
  })
})

describe('ending a call locally', () => {
  it.each([
    ['dialling a voice call', dialling, ['/webrtc/cancel', PEER, 0], '已取消'],
    ['negotiating a video call', () => negotiating('video'), ['/webrtc/cancel', PEER, 1], '已取消'],
    ['ringing', ringing, ['/webrtc/reject', PEER], '已拒绝'],
    ['accepted before any media', accepted, ['/webrtc/reject', PEER], '已拒绝'],
    ['connected as the caller', connectedCaller, ['/webrtc/hangup', PEER], '通话结束'],
    ['connected as the callee', connectedCallee, ['/webrtc/hangup', PEER], '通话结束'],
  ])('while %s sends %j and stores "%s" as mine', async (_case, reach, request, text) => {
    await reach()
    h.log.length = 0
    w.hangUp()
    expect(requests()).toEqual([request])
    expect(h.records.map(({ record, mine }) => [JSON.parse(String(record.content)).text, mine, record.sender, record.receiver])).toEqual([
      [text, true, ME, PEER],
    ])
    expect(h.flags).toMatchObject({ onLine: false, callId: -1 })
    expect(peer().closed).toBe(true)
    expect(h.streams.flatMap((s) => s.getTracks()).every((t) => t.stopped)).toBe(true)
  })

  it('keeps the duration of a hang-up; the window shows for 1500 ms with the hang-up tone, then is idle', async () => {
    await connectedCaller()
    h.flags.rtcTime = '00:01:05'
    w.hangUp()
    expect(h.records[0].record).toMatchObject({ action: '905', callTime: '00:01:05' })
    expect(h.log.at(-1)).toEqual(['hangupTone'])
    expect(w.view).toMatchObject({ phase: 'Closing', visible: true })
    await vi.advanceTimersByTimeAsync(CLOSING_MS)
    expect(w.view).toEqual(initialCallView())
    expect(h.flags.rtcTime).toBe('')
  })

  it('a hang-up before the first tick stores an empty duration', async () => {
    await connectedCallee()
    w.hangUp()
    expect(h.records[0].record).toMatchObject({ action: '905', callTime: '' })
  })

  it.each([
    ['the caller cancels', dialling, ['/webrtc/cancel', PEER, 0], '已取消'],
    ['the callee rejects', ringing, ['/webrtc/reject', PEER], '已拒绝'],
  ])('without a camera or microphone %s', async (_case, reach, request, text) => {
    h.media = async () => {
      throw new DOMException('no device', 'NotFoundError')
    }
    await reach()
    expect(h.toasts).toEqual(['请检查摄像头'])
    expect(requests()).toEqual([request])
    expect(h.records.map((r) => JSON.parse(String(r.record.content)).text)).toEqual([text])
    expect(h.flags.onLine).toBe(false)
  })

  it('media that arrives after the call was hung up is stopped and rings nobody', async () => {
    const media = deferred<FakeStream>()
    h.media = () => media.promise
    w.call('voice', PEER)
    w.hangUp()
    const late = streamOf('audio')
    media.resolve(late)
    await settle()
    expect(late.getTracks()[0].stopped).toBe(true)
    expect(requests()).toEqual([['/webrtc/cancel', PEER, 0]])
  })
})

describe('the ring timeout', () => {
  it('cancels an unanswered call after the ring timeout', async () => {
    await dialling('video')
    await vi.advanceTimersByTimeAsync(60_000 - 1)
    expect(w.view.phase).toBe('Dialling')
    await vi.advanceTimersByTimeAsync(1)
    expect(h.toasts).toEqual(['正在取消通话'])
    expect(only(h.log, '/webrtc/cancel')).toEqual([['/webrtc/cancel', PEER, 1]])
    expect(h.records.map((r) => JSON.parse(String(r.record.content)).text)).toEqual(['已取消'])
  })

  it.each([
    ['accepted', negotiating],
    ['connected', connectedCaller],
  ])('never cuts a call that was %s', async (_case, reach) => {
    await reach()
    await vi.advanceTimersByTimeAsync(120_000)
    expect(only(h.log, '/webrtc/cancel')).toEqual([])
    expect(h.toasts).toEqual([])
  })

  it('does not run on the callee side', async () => {
    await ringing()
    await vi.advanceTimersByTimeAsync(120_000)
    expect(w.view.phase).toBe('Ringing')
    expect(requests()).toEqual([])
  })
})

describe('ended by the peer or on another device', () => {
  it.each([
    ['handleUp', '905', connectedCaller, '对方开始挂断电话', '通话结束'],
    ['cancelCall', '906', ringing, '对方取消呼叫', '对方已取消'],
    ['rejectCall', '903', dialling, '对方拒绝通话', '对方已拒绝'],
    ['busyCall', '904', dialling, '对方忙线中', '对方正忙'],
  ])('%s: toast "%s"… and a record by the peer', async (type, action, reach, toast, text) => {
    await reach()
    w.onSignal(type, signal(action, PEER))
    expect(h.toasts).toEqual([toast])
    expect(h.records.map(({ record, mine }) => [JSON.parse(String(record.content)).text, mine, record.sender, record.receiver])).toEqual([
      [text, false, PEER, ME],
    ])
    expect(h.flags).toMatchObject({ onLine: false, callId: -1 })
    expect(w.view.phase).toBe('Closing')
    expect(requests().filter(([path]) => ['/webrtc/hangup', '/webrtc/reject', '/webrtc/cancel'].includes(String(path)))).toEqual([])
  })

  it.each([
    ['otherAccept', ['已经在其他设备接听']],
    ['otherReject', []],
  ])('%s closes the ringing window without a record', async (type, toasts) => {
    await ringing()
    w.onSignal(type, signal(type === 'otherAccept' ? '928' : '929', ME))
    expect(h.toasts).toEqual(toasts)
    expect(h.records).toEqual([])
    expect(h.flags).toMatchObject({ onLine: false, callId: -1 })
    expect(w.view.phase).toBe('Closing')
  })

  it('drops the signals of a caller who was answered busy', async () => {
    await connectedCallee()
    w.onSignal('cancelCall', signal('906', 8))
    w.onSignal('handleUp', signal('905', 8))
    expect(w.view.phase).toBe('Connected')
    expect(h.records).toEqual([])
  })

  it('ignores a busy answer from its own caller once it accepted', async () => {
    await accepted()
    w.onSignal('busyCall', signal('904', PEER))
    expect(w.view.phase).toBe('Accepted')
    expect(h.toasts).toEqual([])
  })

  it('drops every call event while no call is open', () => {
    w.onSignal('handleUp', signal('905', PEER))
    w.onSignal('otherAccept', signal('928', ME))
    expect(h.log).toEqual([])
  })
})

describe('one call after another', () => {
  it('a call that comes in while the last one closes opens at once and is not hidden by the old close', async () => {
    await connectedCaller()
    w.onSignal('handleUp', signal('905', PEER))
    await vi.advanceTimersByTimeAsync(CLOSING_MS / 2)
    w.ring('videod', 8)
    await vi.advanceTimersByTimeAsync(CLOSING_MS)
    expect(w.view).toMatchObject({ phase: 'Ringing', visible: true, userId: 8, rtcType: 'videod' })
  })

  it('closing the page during a call tells the peer and leaves the window idle', async () => {
    await connectedCallee()
    w.dispose()
    expect(only(h.log, '/webrtc/hangup')).toEqual([['/webrtc/hangup', PEER]])
    expect(w.view).toEqual(initialCallView())
    expect(h.flags).toMatchObject({ onLine: false, callId: -1, rtcTime: '' })
  })
})

describe('microphone, camera and devices', () => {
  it.each([
    ['voice', { audio: false }],
    ['video', { audio: false, video: true }],
  ] as const)('muting a %s call switches off its sound only', async (kind, expected) => {
    await connectedCaller(kind)
    w.setMicrophone(false)
    const tracks = h.streams[0].getTracks()
    expect(Object.fromEntries(tracks.map((t) => [t.kind, t.enabled]))).toEqual(expected)
  })

  it('the camera switch turns the video track off and on', async () => {
    await connectedCaller('video')
    w.setCamera(false)
    expect(h.streams[0].getVideoTracks()[0].enabled).toBe(false)
    w.setCamera(true)
    expect(h.streams[0].getVideoTracks()[0].enabled).toBe(true)
  })

  it('another microphone replaces the sent track, keeps the mute and stops the old one', async () => {
    await connectedCaller('video')
    w.setMicrophone(false)
    const [old] = h.streams[0].getAudioTracks()
    await w.switchDevice('audio', 'usb-mic')
    const [fresh] = h.streams[1].getAudioTracks()
    expect(old.stopped).toBe(true)
    expect(fresh.enabled).toBe(false)
    expect(h.streams[0].getAudioTracks()).toEqual([fresh])
    expect(
      peer()
        .getSenders()
        .map((s) => s.track?.kind),
    ).toEqual(['audio', 'video'])
    expect(peer().getSenders()[0].track).toBe(fresh)
  })
})
