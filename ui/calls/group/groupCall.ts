// The group call window's logic, for the initiator and for an invitee: the member list and each
// member's state, local media, the mesh of peer connections, the signalling requests, the room tag on
// the push connection, the busy flag, the tones and the record a closed window leaves. The view
// reads `GroupView`; the browser, the service and the store come in through `GroupCallDeps`.
import type { PushMessage } from '@/net/push'
import type { CallTones, SignalAnswer } from '../callWindow'
import { groupCallRecord, type ClosingReason, type GroupCallRow, type GroupKind } from './groupRecord'
import { appendMembers, memberMap, membersFromContent, type Member, type MemberMap } from './members'
import { Mesh } from './mesh'

export const CLOSING_MS = 1500
export const GROUP_TIMEOUT_MS = 60_000

export const GROUP_TEXTS = {
  busy: '当前正在通话中',
  mediaFailed: '请检测摄像头/语音',
  answeredElsewhere: '已经在其他设备接听',
  waiting: '等待接听',
} as const

/** 1 left, 2 declined, 3 busy, 4 not reached in time. */
export type MemberStatus = 1 | 2 | 3 | 4

export const STATUS_TEXTS: Record<MemberStatus, string> = { 1: '已离开', 2: '已拒绝', 3: '对方正忙', 4: '超时' }

export type GroupRole = 'initiator' | 'invitee'

/**
 * Initiator: Starting (tag registered, media asked for) → Calling (invitations out) → Connected.
 * Invitee: Ringing (media and connections prepared) → Accepted → Connected. Both: → Closing → Idle.
 */
export type GroupPhase = 'Idle' | 'Starting' | 'Calling' | 'Ringing' | 'Accepted' | 'Connected' | 'Closing'

export interface GroupView {
  phase: GroupPhase
  visible: boolean
  role: GroupRole | null
  kind: GroupKind | null
  tag: string
  /** The local user. */
  selfId: number
  initiatorId: number
  /** The chat group the call was started from (its members are offered by "添加成员"); null: friends. */
  chatGroupId: number | null
  members: Member[]
  /** Every member's media that arrived, and the local user's own. */
  streams: Record<number, MediaStream>
  statuses: Record<number, MemberStatus>
  /** Members whose microphone is off ("录音关闭"). */
  micOff: Record<number, boolean>
  /** Members whose camera is off ("摄像头关闭"). */
  cameraOff: Record<number, boolean>
  speaking: Record<number, boolean>
  /** Local media obtained. */
  isReady: boolean
  /** Invitee: the local user accepted. */
  acceptCall: boolean
  /** Some remote media arrived: the duration counter replaces "等待接听". */
  callFlag: boolean
  isAudio: boolean
  isVideo: boolean
  /** Initiator: members may use their microphones. Invitee: the initiator muted this member. */
  headset: boolean
  shrunk: boolean
  reason: ClosingReason | null
}

export function initialGroupView(): GroupView {
  return {
    phase: 'Idle',
    visible: false,
    role: null,
    kind: null,
    tag: '',
    selfId: 0,
    initiatorId: 0,
    chatGroupId: null,
    members: [],
    streams: {},
    statuses: {},
    micOff: {},
    cameraOff: {},
    speaking: {},
    isReady: false,
    acceptCall: false,
    callFlag: false,
    isAudio: true,
    isVideo: true,
    headset: true,
    shrunk: false,
    reason: null,
  }
}

export type CallTypeCode = '10' | '11'

export interface GroupSignalling {
  start(kind: GroupKind, member: MemberMap, tag: string, chatGroupId: number | null): Promise<SignalAnswer>
  accept(tag: string, video: 0 | 1): Promise<SignalAnswer>
  add(member: MemberMap, newMember: MemberMap, type: CallTypeCode, tag: string): Promise<SignalAnswer>
  recall(tag: string, member: MemberMap, type: CallTypeCode, uid: number): Promise<SignalAnswer>
  offer(body: { uid: number; description: string; video: 0 | 1; tag: string }): Promise<SignalAnswer>
  answer(body: { description: string; audio: 0 | 1; video: 0 | 1; tag: string; uid: number }): Promise<SignalAnswer>
  ice(uid: number, tag: string, candidate: string): Promise<SignalAnswer>
  reject(tag: string): Promise<SignalAnswer>
  quit(tag: string): Promise<SignalAnswer>
  cancel(tag: string): Promise<SignalAnswer>
  finish(tag: string): Promise<SignalAnswer>
  camera(tag: string, on: boolean): Promise<SignalAnswer>
  microphone(tag: string, on: boolean): Promise<SignalAnswer>
  disableMicrophones(tag: string): Promise<SignalAnswer>
  resumeMicrophones(tag: string): Promise<SignalAnswer>
}

export interface GroupCallDeps {
  signalling: GroupSignalling
  flags: {
    online(): boolean | 2
    setOnline(value: boolean): void
    rtcTime(): string
    setRtcTime(text: string): void
  }
  tones: CallTones
  /** `client_set_tag` / `client_remove_tag` on this window's push connection. */
  pushTag: { set(tag: string): void; remove(): void }
  createPeer(): RTCPeerConnection
  getMedia(constraints: MediaStreamConstraints): Promise<MediaStream>
  me(): Member
  newTag(): string
  storeRecord(row: GroupCallRow): Promise<unknown>
  /** The record pages re-read their rows ("refreshCallList"). */
  recordsChanged(): void
  toast(kind: 'error' | 'warning', text: string): void
  /** Runs `run` once after `ms`; the answer cancels it. */
  schedule(run: () => void, ms: number): () => void
  now(): number
  /** How long invitations wait for an answer (60 s). */
  timeoutMs(): number
  /** Watches a stream's loudness; the answer stops watching. */
  meter(stream: MediaStream, speaking: (on: boolean) => void): () => void
  report(what: string, e: unknown): void
}

const noop = () => {}

function stopTracks(stream: MediaStream | null | undefined): void {
  for (const track of stream?.getTracks() ?? []) {
    try {
      track.stop()
    } catch {
      // over already
    }
  }
}

function parseObject(text: unknown): Record<string, unknown> | null {
  if (typeof text !== 'string' || !text.startsWith('{')) return null
  try {
    const value: unknown = JSON.parse(text)
    return value && typeof value === 'object' ? (value as Record<string, unknown>) : null
  } catch {
    return null
  }
}

const bit = (v: unknown): 0 | 1 => (Number(v) === 1 || v === true || v === 'true' ? 1 : 0)

/** The tag an event belongs to: `extra`, or the `tag` in it when it carries the offer's JSON. */
export function signalTag(message: Pick<PushMessage, 'extra'>): string {
  const fields = parseObject(message.extra)
  return fields ? String(fields.tag ?? '') : message.extra
}

const OPEN: readonly GroupPhase[] = ['Starting', 'Calling', 'Ringing', 'Accepted', 'Connected']

export class GroupCall {
  private mesh: Mesh | null = null
  private localStream: MediaStream | null = null
  /** Numbers each window, so that a late promise of an earlier one changes nothing. */
  private serial = 0
  private cancelTimeout: () => void = noop
  private cancelClosing: () => void = noop
  private readonly memberTimers = new Map<number, () => void>()
  private readonly meters = new Map<number, () => void>()
  /** `audio`, `video` and `tag` of each member's last offer, sent back with the answer. */
  private readonly offerExtras = new Map<number, { audio: 0 | 1; video: 0 | 1; tag: string }>()

  constructor(
    readonly view: GroupView,
    private readonly deps: GroupCallDeps,
  ) {}

  get open(): boolean {
    return OPEN.includes(this.view.phase)
  }

  private get video(): 0 | 1 {
    return this.view.kind === 'groupRtcVideo' ? 1 : 0
  }

  private get typeCode(): CallTypeCode {
    return this.video ? '11' : '10'
  }

  private get me(): number {
    return this.deps.me().uid
  }

  /** The initiator confirmed the picker: a new call with the picked users; false when a call is open. */
  start(kind: GroupKind, picked: readonly Member[], chatGroupId: number | null): boolean {
    if (this.view.phase === 'Closing') this.finishClosing()
    if (this.view.phase !== 'Idle' || this.deps.flags.online()) {
      this.deps.toast('error', GROUP_TEXTS.busy)
      return false
    }
    const me = this.deps.me()
    const serial = this.openWindow('Starting', {
      role: 'initiator',
      kind,
      tag: this.deps.newTag(),
      initiatorId: me.uid,
      chatGroupId,
      members: appendMembers([me], picked),
    })
    // Starting raises the busy flag as a one-to-one call does: a call that comes in meanwhile is answered busy.
    this.deps.flags.setOnline(true)
    this.cancelTimeout = this.deps.schedule(() => this.markUnreached(serial), this.deps.timeoutMs())
    void this.obtainMedia(serial)
    return true
  }

  /** An invitation `checkCall` let through ("910"/"911"; it raised the busy flag itself). */
  invited(kind: GroupKind, message: PushMessage): void {
    if (this.view.phase === 'Closing') this.finishClosing()
    if (this.view.phase !== 'Idle') return
    const serial = this.openWindow('Ringing', {
      role: 'invitee',
      kind,
      tag: message.extra,
      initiatorId: Number(message.sender),
      chatGroupId: null,
      members: membersFromContent(message.content),
      headset: false,
    })
    this.cancelTimeout = this.deps.schedule(() => this.inviteeTimedOut(serial), this.deps.timeoutMs())
    void this.obtainMedia(serial)
  }

  /** The invitee's "接听": only once local media is ready. */
  accept(): void {
    const v = this.view
    if (v.role !== 'invitee' || v.phase !== 'Ringing' || !v.isReady) return
    void this.deps.tones.stopRing()
    v.acceptCall = true
    v.phase = 'Accepted'
    this.send('接听', this.deps.signalling.accept(v.tag, this.video))
  }

  /**
   * "挂断". The initiator who already has media chooses between leaving and ending the meeting:
   * the answer 'choose' asks the view for `leave(finish)`.
   */
  hangUp(): 'choose' | 'closed' | 'ignored' {
    const v = this.view
    if (!this.open) return 'ignored'
    const { signalling } = this.deps
    if (v.role === 'initiator') {
      if (v.callFlag) return 'choose'
      this.send('取消', signalling.cancel(v.tag))
      this.close('取消通话', true)
      return 'closed'
    }
    if (!v.callFlag) {
      this.send('拒绝', signalling.reject(v.tag))
      this.close('拒绝通话', true)
      return 'closed'
    }
    this.quit()
    this.close('退出通话', true)
    return 'closed'
  }

  /** The initiator's choice after "挂断": "退出会议" (false) or "结束会议" (true), which ends it for all. */
  leave(finish: boolean): void {
    const v = this.view
    if (!this.open || v.role !== 'initiator') return
    this.quit()
    if (finish) this.send('结束', this.deps.signalling.finish(v.tag))
    this.close('退出通话', true)
  }

  setMicrophone(on: boolean): void {
    const v = this.view
    if (!this.open || !v.isReady) return
    // A member the initiator muted cannot switch the microphone back on.
    if (v.role === 'invitee' && v.headset) return
    this.switchMicrophone(on)
  }

  setCamera(on: boolean): void {
    const v = this.view
    if (!this.open || !v.isReady || !this.video) return
    v.isVideo = on
    for (const track of this.localStream?.getVideoTracks() ?? []) track.enabled = on
    this.mark(v.cameraOff, this.me, !on)
    this.send('摄像头', this.deps.signalling.camera(v.tag, on))
  }

  /** The initiator's "成员麦克风": forbids or allows every other member's microphone. */
  toggleMembersMicrophone(): void {
    const v = this.view
    if (!this.open || v.role !== 'initiator') return
    v.headset = !v.headset
    const { signalling } = this.deps
    this.send('成员麦克风', v.headset ? signalling.resumeMicrophones(v.tag) : signalling.disableMicrophones(v.tag))
  }

  /** The initiator added users from the picker. */
  addMembers(picked: readonly Member[]): void {
    const v = this.view
    if (!this.open || v.role !== 'initiator') return
    const added = picked.filter((p) => p.uid !== this.me && !v.members.some((m) => m.uid === p.uid))
    if (added.length === 0) return
    const before = memberMap(v.members)
    v.members = appendMembers(v.members, added)
    for (const m of added) this.watchMember(m.uid)
    this.send('添加成员', this.deps.signalling.add(before, memberMap(added), this.typeCode, v.tag))
  }

  /** The initiator rings a member again who left, declined, was busy or was not reached. */
  reinvite(uid: number): void {
    const v = this.view
    if (!this.open || v.role !== 'initiator' || v.statuses[uid] === undefined) return
    delete v.statuses[uid]
    this.forgetStream(uid)
    this.mesh?.drop(uid)
    this.send('重新呼叫', this.deps.signalling.recall(v.tag, memberMap(v.members), this.typeCode, uid))
    this.watchMember(uid)
  }

  setShrunk(on: boolean): void {
    this.view.shrunk = on
  }

  /** A call event from `checkCall`; events of another call (another tag) or while closed are dropped. */
  onSignal(type: string, message: PushMessage): void {
    const v = this.view
    if (!this.open || signalTag(message) !== v.tag) return
    const sender = Number(message.sender)
    switch (type) {
      case 'acceptRtc':
        if (sender !== this.me) this.memberAccepted(sender, message.content)
        return
      case 'acceptOffer': {
        const fields = parseObject(message.extra) ?? {}
        this.offerExtras.set(sender, { audio: 1, video: bit(fields.video), tag: String(fields.tag ?? v.tag) })
        void this.mesh?.answer(sender, message.content)
        return
      }
      case 'answer':
        void this.mesh?.applyAnswer(sender, message.content)
        return
      case 'transmitIce':
        this.mesh?.addCandidate(sender, message.content)
        return
      case 'quitRtc':
        return this.memberGone(sender, 1)
      case 'rejectCall':
        return this.memberGone(sender, 2)
      case 'busyCall':
        return this.memberGone(sender, 3)
      case 'timeOut':
        return this.memberGone(sender, 4)
      case 'voiceSwitch':
        this.mark(v.micOff, sender, message.content === 'false')
        return
      case 'cameraSwitch':
        this.mark(v.cameraOff, sender, message.content === 'false')
        return
      case 'addGroup':
        return this.membersAdded(membersFromContent(message.content))
      case 'voiceDisable':
        if (v.role === 'invitee') this.forcedMute(true)
        return
      case 'voiceResume':
        if (v.role === 'invitee') this.forcedMute(false)
        return
      case 'cancelCall':
        if (v.role === 'invitee') this.close('取消通话', false)
        return
      case 'handleUp':
        if (v.role === 'invitee') this.close('挂断电话', false)
        else this.mesh?.closeAll()
        return
      case 'groupOtherAccept':
        if (v.role !== 'invitee' || v.acceptCall) return
        this.deps.toast('error', GROUP_TEXTS.answeredElsewhere)
        this.close('已经在其他设备接听', false)
        return
      case 'groupOtherReject':
        if (v.role === 'invitee' && !v.acceptCall) this.close('拒绝通话', false)
        return
    }
  }

  /** The window goes away (sign-out, page closed): an open call is left as "挂断" would, at once. */
  dispose(): void {
    if (this.open) {
      if (this.view.role === 'initiator' && this.view.callFlag) this.leave(false)
      else this.hangUp()
    }
    this.finishClosing()
  }

  private openWindow(phase: GroupPhase, fields: Partial<GroupView>): number {
    const serial = ++this.serial
    Object.assign(this.view, initialGroupView(), fields, { phase, visible: true, selfId: this.me })
    const me = this.me
    this.mesh = new Mesh(me, {
      createPeer: () => this.deps.createPeer(),
      sendOffer: (uid, description) =>
        this.send('提议', this.deps.signalling.offer({ uid, description, video: this.video, tag: this.view.tag })),
      sendAnswer: (uid, description) => {
        const extra = this.offerExtras.get(uid) ?? { audio: 1, video: this.video, tag: this.view.tag }
        this.send('应答', this.deps.signalling.answer({ description, uid, ...extra }))
      },
      sendCandidate: (uid, candidate) => this.send('候选地址', this.deps.signalling.ice(uid, this.view.tag, JSON.stringify(candidate))),
      onStream: (uid, stream) => this.remoteStream(serial, uid, stream),
      report: (what, e) => this.deps.report(what, e),
    })
    this.deps.flags.setRtcTime('')
    this.deps.pushTag.set(this.view.tag)
    void this.deps.tones.startRing(this.video ? 'video' : 'voice')
    return serial
  }

  private live(serial: number): boolean {
    return serial === this.serial && this.open
  }

  private async obtainMedia(serial: number): Promise<void> {
    let stream: MediaStream
    try {
      stream = await this.deps.getMedia({ audio: true, video: this.video === 1 })
    } catch (e) {
      if (!this.live(serial)) return
      this.deps.report('群通话本地媒体获取失败', e)
      this.deps.toast('error', GROUP_TEXTS.mediaFailed)
      const v = this.view
      if (v.role === 'initiator') {
        this.send('取消', this.deps.signalling.cancel(v.tag))
        this.close('取消通话', false)
      } else {
        this.send('拒绝', this.deps.signalling.reject(v.tag))
        this.close('拒绝通话', true)
      }
      return
    }
    if (!this.live(serial)) {
      stopTracks(stream)
      return
    }
    const v = this.view
    const me = this.me
    this.localStream = stream
    v.streams[me] = stream
    this.watchSpeaking(me, stream)
    this.mesh?.setLocalStream(stream)
    v.isReady = true
    if (v.role === 'initiator') {
      v.phase = 'Calling'
      this.send('呼叫', this.deps.signalling.start(v.kind!, memberMap(v.members), v.tag, v.chatGroupId))
      return
    }
    for (const m of v.members) this.mesh?.connect(m.uid)
  }

  /**
   * A member accepted. Those in the call before them offer to them: the initiator always, an invitee
   * once it accepted itself. A pair that is already negotiating (its offer came first) keeps it.
   */
  private memberAccepted(uid: number, content: string): void {
    const v = this.view
    if (!v.members.some((m) => m.uid === uid)) v.members = appendMembers(v.members, [{ uid, name: '' }])
    delete v.statuses[uid]
    if (this.video) this.mark(v.cameraOff, uid, bit(parseObject(content)?.video) === 0)
    if (v.role === 'initiator') void this.deps.tones.stopRing()
    else if (!v.acceptCall) return
    if (!v.isReady || !this.mesh) return
    if (v.role === 'initiator') this.mesh.drop(uid)
    else if (this.mesh.negotiated(uid)) return
    void this.mesh.offer(uid)
  }

  private membersAdded(added: readonly Member[]): void {
    const v = this.view
    const fresh = added.filter((m) => m.uid !== this.me && !v.members.some((o) => o.uid === m.uid))
    v.members = appendMembers(v.members, fresh)
    if (v.isReady) for (const m of fresh) this.mesh?.connect(m.uid)
  }

  private memberGone(uid: number, status: MemberStatus): void {
    if (uid === this.me) return
    this.view.statuses[uid] = status
    this.forgetStream(uid)
    this.mesh?.drop(uid)
  }

  private remoteStream(serial: number, uid: number, stream: MediaStream): void {
    if (!this.live(serial)) return
    const v = this.view
    v.streams[uid] = stream
    delete v.statuses[uid]
    this.watchSpeaking(uid, stream)
    if (!v.callFlag) {
      v.callFlag = true
      v.phase = 'Connected'
      void this.deps.tones.stopRing()
    }
  }

  private forgetStream(uid: number): void {
    delete this.view.streams[uid]
    delete this.view.speaking[uid]
    this.meters.get(uid)?.()
    this.meters.delete(uid)
  }

  private watchSpeaking(uid: number, stream: MediaStream): void {
    this.meters.get(uid)?.()
    try {
      this.meters.set(
        uid,
        this.deps.meter(stream, (on) => this.mark(this.view.speaking, uid, on)),
      )
    } catch (e) {
      this.deps.report('群通话音量检测失败', e)
    }
  }

  private mark(map: Record<number, boolean>, uid: number, on: boolean): void {
    if (on) map[uid] = true
    else delete map[uid]
  }

  /** A member not connected when its wait ends is marked "超时". */
  private watchMember(uid: number): void {
    if (this.memberTimers.has(uid)) return
    const serial = this.serial
    const cancel = this.deps.schedule(() => {
      this.memberTimers.delete(uid)
      const v = this.view
      if (this.live(serial) && !v.streams[uid] && v.statuses[uid] === undefined) v.statuses[uid] = 4
    }, this.deps.timeoutMs())
    this.memberTimers.set(uid, cancel)
  }

  /** The first wait ended: whoever is not connected is marked "超时", but for those rung again later (their own wait runs). */
  private markUnreached(serial: number): void {
    if (!this.live(serial)) return
    const v = this.view
    for (const m of v.members) {
      if (m.uid === this.me || this.memberTimers.has(m.uid)) continue
      if (!v.streams[m.uid] && v.statuses[m.uid] === undefined) v.statuses[m.uid] = 4
    }
  }

  private inviteeTimedOut(serial: number): void {
    if (!this.live(serial)) return
    if (this.view.acceptCall) this.markUnreached(serial)
    else this.close('取消通话', false)
  }

  private switchMicrophone(on: boolean): void {
    const v = this.view
    v.isAudio = on
    for (const track of this.localStream?.getAudioTracks() ?? []) track.enabled = on
    this.mark(v.micOff, this.me, !on)
    this.send('麦克风', this.deps.signalling.microphone(v.tag, on))
  }

  private forcedMute(muted: boolean): void {
    this.view.headset = muted
    this.switchMicrophone(!muted)
  }

  private quit(): void {
    if (this.mesh && this.mesh.peers().length > 0) this.send('退出', this.deps.signalling.quit(this.view.tag))
  }

  private send(what: string, answer: Promise<SignalAnswer>): void {
    answer.then(
      (a) => {
        if (a && Number(a.code) !== 200 && a.message) this.deps.toast('error', a.message)
      },
      (e: unknown) => this.deps.report(`群通话${what}请求失败`, e),
    )
  }

  /** Closes the window once: media and connections stop, the flag drops, the record is written. */
  private close(reason: ClosingReason, removeTag: boolean): void {
    if (!this.open) return
    const v = this.view
    const rtcTime = this.deps.flags.rtcTime()
    v.phase = 'Closing'
    v.reason = reason
    this.release()
    if (removeTag) this.deps.pushTag.remove()
    this.deps.flags.setOnline(false)
    const row = groupCallRecord({
      initiatorId: v.initiatorId,
      members: v.members,
      kind: v.kind ?? 'groupRtcVoice',
      reason,
      rtcTime,
      tag: v.tag,
      now: this.deps.now(),
    })
    this.deps.storeRecord(row).then(
      () => this.deps.recordsChanged(),
      (e: unknown) => this.deps.report('群通话记录保存失败', e),
    )
    void this.deps.tones.playHangup()
    this.cancelClosing = this.deps.schedule(() => this.finishClosing(), CLOSING_MS)
  }

  private release(): void {
    this.cancelTimeout()
    this.cancelTimeout = noop
    for (const cancel of this.memberTimers.values()) cancel()
    this.memberTimers.clear()
    for (const stop of this.meters.values()) stop()
    this.meters.clear()
    void this.deps.tones.stopRing()
    this.mesh?.closeAll()
    stopTracks(this.localStream)
    this.offerExtras.clear()
  }

  private finishClosing(): void {
    this.cancelClosing()
    this.cancelClosing = noop
    if (this.open) this.release()
    this.mesh = null
    this.localStream = null
    Object.assign(this.view, initialGroupView())
    this.deps.flags.setRtcTime('')
  }
}
