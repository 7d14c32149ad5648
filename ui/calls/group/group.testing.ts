// A small world for group call tests: several users' call windows, a stand-in service that relays
// their requests as the push events the real one sends, and peer connections that connect to each
// other when an offer and its answer have both been applied.
import type { PushMessage } from '@/net/push'
import { FakeStream, FakeTrack } from '../calls.testing'
import type { SignalAnswer } from '../callWindow'
import { GroupCall, initialGroupView, type GroupCallDeps, type GroupSignalling, type GroupView } from './groupCall'
import type { GroupCallRow, GroupKind } from './groupRecord'
import type { Member, MemberMap } from './members'

const ok: SignalAnswer = { code: 200 }

let peerSerial = 0

/** A peer connection whose far end is another `SimPeer`, found through the SDP text it made. */
export class SimPeer {
  readonly id: string
  ontrack: ((event: RTCTrackEvent) => void) | null = null
  onicecandidate: ((event: RTCPeerConnectionIceEvent) => void) | null = null
  signalingState: RTCSignalingState = 'stable'
  localDescription: RTCSessionDescriptionInit | null = null
  remoteDescription: RTCSessionDescriptionInit | null = null
  closed = false
  tracks: FakeTrack[] = []
  stream: FakeStream | null = null
  remote: SimPeer | null = null
  candidates: string[] = []
  private offers = 0

  constructor(
    readonly owner: number,
    private readonly net: SimNet,
  ) {
    this.id = `${owner}#${++peerSerial}`
  }

  addTrack(track: FakeTrack, stream: FakeStream): void {
    this.tracks.push(track)
    this.stream = stream
  }
  getSenders() {
    return this.tracks.map((track) => ({ track }))
  }
  async createOffer(): Promise<RTCSessionDescriptionInit> {
    return { type: 'offer', sdp: `offer ${this.id} ${++this.offers}` }
  }
  async createAnswer(): Promise<RTCSessionDescriptionInit> {
    return { type: 'answer', sdp: `answer ${this.id}` }
  }
  async setLocalDescription(description: RTCSessionDescriptionInit): Promise<void> {
    if (description.type === 'rollback') {
      if (this.net.rollbackRefused) throw new Error('描述无效：本机通话引擎不支持回滚（rollback）')
      this.signalingState = 'stable'
      this.localDescription = null
      this.net.offersRolledBack += 1
      return
    }
    this.localDescription = description
    this.net.bySdp.set(description.sdp!, this)
    this.signalingState = description.type === 'offer' ? 'have-local-offer' : 'stable'
    if (description.type === 'offer') this.net.offers.push([this.owner, this.id])
    const line = `candidate:${this.id}`
    this.onicecandidate?.({ candidate: { candidate: line, toJSON: () => ({ candidate: line, sdpMid: '0', sdpMLineIndex: 0 }) } } as never)
  }
  async setRemoteDescription(description: RTCSessionDescriptionInit): Promise<void> {
    if (this.closed) throw new Error('closed')
    if (description.type === 'offer' && this.signalingState === 'have-local-offer') throw new Error('InvalidStateError: glare')
    if (description.type === 'answer' && this.signalingState !== 'have-local-offer') throw new Error('InvalidStateError: no offer')
    this.remoteDescription = description
    const far = this.net.bySdp.get(description.sdp!) ?? null
    if (description.type === 'offer') {
      this.signalingState = 'have-remote-offer'
      this.remote = far
      return
    }
    this.signalingState = 'stable'
    if (!far) return
    this.remote = far
    far.remote = this
    this.net.connect(this, far)
  }
  async addIceCandidate(candidate: RTCIceCandidateInit): Promise<void> {
    this.candidates.push(String(candidate.candidate))
  }
  close(): void {
    this.closed = true
  }
  /** The far end's tracks arrive here. */
  deliver(from: SimPeer): void {
    const stream = new FakeStream(from.tracks)
    for (const track of from.tracks) this.ontrack?.({ track, streams: [stream] } as never)
  }
}

/** One user's call window and everything it did. */
export interface SimUser {
  uid: number
  name: string
  view: GroupView
  call: GroupCall
  requests: unknown[][]
  records: GroupCallRow[]
  toasts: string[]
  tags: (string | null)[]
  peers: SimPeer[]
  streams: FakeStream[]
  flags: { onLine: boolean | 2; rtcTime: string }
  /** Local media: by default a stream of the asked kinds; a test may refuse it. */
  media: (constraints: MediaStreamConstraints) => Promise<FakeStream>
}

interface Timer {
  at: number
  run: () => void
  cancelled: boolean
}

type Participation = 'ringing' | 'joined' | 'out'

/** The stand-in service, the push deliveries in flight and the timers of every window. */
export class SimNet {
  readonly users = new Map<number, SimUser>()
  readonly bySdp = new Map<string, SimPeer>()
  /** [owner, peer id] of every offer set as a local description. */
  readonly offers: [number, string][] = []
  offersRolledBack = 0
  /** Peers refuse to roll back an offer, as the desktop host's engine does. */
  rollbackRefused = false
  /** Pairs connected: [offering user, answering user]. */
  readonly connections: [SimPeer, SimPeer][] = []
  private readonly queue: (() => void)[] = []
  private readonly timers: Timer[] = []
  private clock = 0
  /** tag → who is in the call, and its initiator. */
  readonly calls = new Map<string, { initiator: number; kind: GroupKind; seats: Map<number, Participation> }>()
  /** When false, pushes wait in `queue` until `deliver()`. */
  autoDeliver = true

  user(uid: number, name: string): SimUser {
    const user: SimUser = {
      uid,
      name,
      view: undefined as unknown as GroupView,
      call: undefined as unknown as GroupCall,
      requests: [],
      records: [],
      toasts: [],
      tags: [],
      peers: [],
      streams: [],
      flags: { onLine: false, rtcTime: '' },
      media: async (constraints) => {
        const kinds: ('audio' | 'video')[] = []
        if (constraints.audio) kinds.push('audio')
        if (constraints.video) kinds.push('video')
        return new FakeStream(kinds.map((k) => new FakeTrack(k)))
      },
    }
    const deps: GroupCallDeps = {
      signalling: this.signalling(user),
      flags: {
        online: () => user.flags.onLine,
        setOnline: (v) => void (user.flags.onLine = v),
        rtcTime: () => user.flags.rtcTime,
        setRtcTime: (t) => void (user.flags.rtcTime = t),
      },
      tones: {
        startRing: (medium) => user.requests.push(['ring', medium]),
        stopRing: () => user.requests.push(['stopRing']),
        playHangup: () => user.requests.push(['hangupTone']),
      },
      pushTag: { set: (tag) => user.tags.push(tag), remove: () => user.tags.push(null) },
      createPeer: () => {
        const peer = new SimPeer(uid, this)
        user.peers.push(peer)
        return peer as unknown as RTCPeerConnection
      },
      getMedia: async (constraints) => {
        const stream = await user.media(constraints)
        user.streams.push(stream)
        return stream as unknown as MediaStream
      },
      me: () => ({ uid, name }),
      newTag: () => `u${uid}tag${this.calls.size + 1}`,
      storeRecord: async (row) => void user.records.push(row),
      recordsChanged: () => user.requests.push(['refreshCallList']),
      toast: (_kind, text) => void user.toasts.push(text),
      schedule: (run, ms) => {
        const timer: Timer = { at: this.clock + ms, run, cancelled: false }
        this.timers.push(timer)
        return () => void (timer.cancelled = true)
      },
      now: () => 1_700_000_000_000 + this.clock,
      timeoutMs: () => 60_000,
      meter: () => () => {},
      report: () => {},
    }
    user.view = initialGroupView()
    user.call = new GroupCall(user.view, deps)
    this.users.set(uid, user)
    return user
  }

  /** Lets `ms` pass: the timers due run, in order. */
  async advance(ms: number): Promise<void> {
    this.clock += ms
    for (;;) {
      const due = this.timers.filter((t) => !t.cancelled && t.at <= this.clock).sort((a, b) => a.at - b.at)[0]
      if (!due) break
      due.cancelled = true
      due.run()
      await this.settle()
    }
  }

  /** Runs every push in flight and every promise step until nothing moves. */
  async settle(): Promise<void> {
    for (let round = 0; round < 50; round++) {
      for (let i = 0; i < 10; i++) await Promise.resolve()
      if (!this.autoDeliver || this.queue.length === 0) continue
      while (this.queue.length) this.queue.shift()!()
    }
  }

  /** Delivers the pushes held while `autoDeliver` was false. */
  async deliver(): Promise<void> {
    while (this.queue.length) this.queue.shift()!()
    await this.settle()
  }

  connect(offerer: SimPeer, answerer: SimPeer): void {
    this.connections.push([offerer, answerer])
    offerer.deliver(answerer)
    answerer.deliver(offerer)
  }

  /** Open connections between two users whose both ends are still open and point at each other. */
  openPairs(): string[] {
    return this.connections
      .filter(([a, b]) => !a.closed && !b.closed && a.remote === b && b.remote === a)
      .map(([a, b]) => `${a.owner}->${b.owner}`)
      .sort()
  }

  private push(to: number, type: string, message: Partial<PushMessage>): void {
    const user = this.users.get(to)
    if (!user) return
    const full: PushMessage = {
      id: 0,
      action: '',
      content: '',
      sender: '',
      receiver: String(to),
      extra: '',
      title: '',
      format: '',
      timestamp: 0,
      ...message,
    }
    this.queue.push(() => user.call.onSignal(type, full))
  }

  private invite(to: number, tag: string): void {
    const call = this.calls.get(tag)!
    const user = this.users.get(to)
    if (!user) return
    const members: MemberMap = {}
    for (const [uid, seat] of call.seats) if (seat !== 'out') members[uid] = this.users.get(uid)?.name ?? ''
    call.seats.set(to, 'ringing')
    const message: PushMessage = {
      id: 0,
      action: call.kind === 'groupRtcVideo' ? '911' : '910',
      content: JSON.stringify(members),
      sender: String(call.initiator),
      receiver: String(to),
      extra: tag,
      title: '',
      format: '',
      timestamp: 0,
    }
    this.queue.push(() => {
      // As checkCall: busy answers, otherwise the window opens and the flag goes up.
      if (user.flags.onLine) return void user.call.onSignal('noop', message)
      user.flags.onLine = true
      user.call.invited(call.kind, message)
    })
  }

  /** Everyone of the call but `from` who is ringing or in it. */
  private others(tag: string, from: number): number[] {
    const call = this.calls.get(tag)
    if (!call) return []
    return [...call.seats].filter(([uid, seat]) => uid !== from && seat !== 'out').map(([uid]) => uid)
  }

  private signalling(user: SimUser): GroupSignalling {
    const me = user.uid
    const log =
      (name: string, run: (...args: never[]) => void) =>
      (...args: never[]) => {
        user.requests.push([name, ...args])
        run(...args)
        return Promise.resolve(ok)
      }
    const toOthers = (tag: string, type: string, content = '') => {
      for (const uid of this.others(tag, me)) this.push(uid, type, { sender: String(me), extra: tag, content })
    }
    const seat = (tag: string, participation: Participation) => this.calls.get(tag)?.seats.set(me, participation)
    return {
      start: log('start', (kind: GroupKind, member: MemberMap, tag: string) => {
        this.calls.set(tag, { initiator: me, kind, seats: new Map([[me, 'joined']]) })
        for (const uid of Object.keys(member).map(Number)) if (uid !== me) this.calls.get(tag)!.seats.set(uid, 'ringing')
        for (const uid of Object.keys(member).map(Number)) if (uid !== me) this.invite(uid, tag)
      }),
      accept: log('accept', (tag: string, video: 0 | 1) => {
        seat(tag, 'joined')
        toOthers(tag, 'acceptRtc', JSON.stringify({ audio: 1, video }))
      }),
      add: log('add', (_member: MemberMap, newMember: MemberMap, _type: string, tag: string) => {
        toOthers(tag, 'addGroup', JSON.stringify(newMember))
        for (const uid of Object.keys(newMember).map(Number)) this.calls.get(tag)!.seats.set(uid, 'ringing')
        for (const uid of Object.keys(newMember).map(Number)) this.invite(uid, tag)
      }),
      recall: log('recall', (tag: string, _member: MemberMap, _type: string, uid: number) => this.invite(uid, tag)),
      offer: log('offer', (body: { uid: number; description: string; video: 0 | 1; tag: string }) =>
        this.push(body.uid, 'acceptOffer', {
          sender: String(me),
          content: body.description,
          extra: JSON.stringify({ audio: 1, video: body.video, tag: body.tag }),
        }),
      ),
      answer: log('answer', (body: { uid: number; description: string; tag: string }) =>
        this.push(body.uid, 'answer', { sender: String(me), content: body.description, extra: body.tag }),
      ),
      ice: log('ice', (uid: number, tag: string, candidate: string) =>
        this.push(uid, 'transmitIce', { sender: String(me), content: candidate, extra: tag }),
      ),
      reject: log('reject', (tag: string) => {
        toOthers(tag, 'rejectCall')
        seat(tag, 'out')
      }),
      quit: log('quit', (tag: string) => {
        toOthers(tag, 'quitRtc')
        seat(tag, 'out')
      }),
      cancel: log('cancel', (tag: string) => {
        toOthers(tag, 'cancelCall')
        this.calls.delete(tag)
      }),
      finish: log('finish', (tag: string) => {
        // Quit went first: the finish reaches everyone still in the call.
        const call = this.calls.get(tag)
        for (const [uid, s] of call?.seats ?? [])
          if (uid !== me && s !== 'out') this.push(uid, 'handleUp', { sender: String(me), extra: tag })
        this.calls.delete(tag)
      }),
      camera: log('camera', (tag: string, on: boolean) => toOthers(tag, 'cameraSwitch', String(on))),
      microphone: log('microphone', (tag: string, on: boolean) => toOthers(tag, 'voiceSwitch', String(on))),
      disableMicrophones: log('disableMicrophones', (tag: string) => toOthers(tag, 'voiceDisable')),
      resumeMicrophones: log('resumeMicrophones', (tag: string) => toOthers(tag, 'voiceResume')),
    }
  }
}

/** The request names a user made, without the tones. */
export const requestNames = (user: SimUser) =>
  user.requests.map((r) => String(r[0])).filter((name) => !['ring', 'stopRing', 'hangupTone', 'ice', 'refreshCallList'].includes(name))

export const member = (user: SimUser): Member => ({ uid: user.uid, name: user.name })

/** Which users' media each user's window shows, besides its own. */
export function remoteStreams(user: SimUser): number[] {
  return Object.keys(user.view.streams)
    .map(Number)
    .filter((uid) => uid !== user.uid)
    .sort((a, b) => a - b)
}
