import { describe, expect, it } from 'vitest'
import { GROUP_TEXTS } from './groupCall'
import { member, remoteStreams, requestNames, SimNet, type SimUser } from './group.testing'

const A = 1
const B = 2
const C = 3

/** A (initiator) calls B and C; nobody has answered yet. */
async function ringing(kind: 'groupRtcVoice' | 'groupRtcVideo' = 'groupRtcVoice') {
  const net = new SimNet()
  const a = net.user(A, '张三')
  const b = net.user(B, '李四')
  const c = net.user(C, '王五')
  expect(a.call.start(kind, [member(c), member(b)], 10)).toBe(true)
  await net.settle()
  return { net, a, b, c }
}

async function accept(net: SimNet, ...users: SimUser[]) {
  for (const u of users) {
    u.call.accept()
    await net.settle()
  }
}

describe('mesh: one connection per pair, offered by the one in the call earlier', () => {
  it('B then C accept: A offers to B and to C, B offers to C, and each sees both others', async () => {
    const { net, a, b, c } = await ringing()
    await accept(net, b, c)
    expect(net.openPairs()).toEqual(['1->2', '1->3', '2->3'])
    expect(net.offers.map(([owner]) => owner).sort()).toEqual([A, A, B])
    for (const u of [a, b, c]) expect(u.view.phase).toBe('Connected')
    expect(remoteStreams(a)).toEqual([B, C])
    expect(remoteStreams(b)).toEqual([A, C])
    expect(remoteStreams(c)).toEqual([A, B])
  })

  it.each([
    ['rolls its offer back', false, 1],
    ['cannot roll back and takes a fresh connection', true, 0],
  ])(
    'B and C accepting at the same moment both offer; the lower id keeps its offer, the other %s, and the pair gets one connection',
    async (_, refused, rolledBack) => {
      const { net, b, c } = await ringing()
      net.rollbackRefused = refused
      net.autoDeliver = false
      b.call.accept()
      c.call.accept()
      await net.settle()
      net.autoDeliver = true
      await net.deliver()
      expect(net.openPairs()).toEqual(['1->2', '1->3', '2->3'])
      expect(net.offersRolledBack).toBe(rolledBack)
      expect(remoteStreams(b)).toEqual([A, C])
      expect(remoteStreams(c)).toEqual([A, B])
    },
  )

  it('an invitation names every participant in ascending id order, and the invitee prepares a connection to each', async () => {
    const { b } = await ringing()
    expect(b.view.members).toEqual([
      { uid: A, name: '张三' },
      { uid: B, name: '李四' },
      { uid: C, name: '王五' },
    ])
    expect(b.peers.map((p) => p.tracks.map((t) => t.kind))).toEqual([['audio'], ['audio']])
  })

  it('a member added later is offered to by everyone already in the call and joins their member lists', async () => {
    const net = new SimNet()
    const a = net.user(A, '张三')
    const b = net.user(B, '李四')
    const c = net.user(C, '王五')
    a.call.start('groupRtcVideo', [member(b)], null)
    await net.settle()
    await accept(net, b)
    a.call.addMembers([member(c), member(b)])
    await net.settle()
    expect(a.requests.find((r) => r[0] === 'add')).toEqual(['add', { 1: '张三', 2: '李四' }, { 3: '王五' }, '11', a.view.tag])
    expect(b.view.members.map((m) => m.uid)).toEqual([A, B, C])
    expect(c.view.phase).toBe('Ringing')
    await accept(net, c)
    expect(net.openPairs()).toEqual(['1->2', '1->3', '2->3'])
    expect(remoteStreams(c)).toEqual([A, B])
  })

  it('a member who leaves is marked "已离开" on the others and their connection to it closes; the rest stay connected', async () => {
    const { net, a, b, c } = await ringing()
    await accept(net, b, c)
    c.flags.rtcTime = '00:00:07'
    expect(c.call.hangUp()).toBe('closed')
    await net.settle()
    expect(requestNames(c)).toEqual(['accept', 'answer', 'answer', 'quit'])
    expect(c.records[0]).toMatchObject({ content: '已接通', callTime: '00:00:07', action: '912', unread: 0, sender: A })
    for (const u of [a, b]) {
      expect(u.view.statuses[C]).toBe(1)
      expect(remoteStreams(u)).toEqual([A, B].filter((id) => id !== u.uid))
    }
    expect(net.openPairs()).toEqual(['1->2'])
  })
})

describe('initiator controls', () => {
  it('"成员麦克风" mutes every invitee, who report their microphones off and cannot switch them back on', async () => {
    const { net, a, b, c } = await ringing()
    await accept(net, b, c)
    a.call.toggleMembersMicrophone()
    await net.settle()
    expect(a.requests.at(-1)).toEqual(['disableMicrophones', a.view.tag])
    for (const u of [b, c]) {
      expect(u.view.headset).toBe(true)
      expect(u.view.isAudio).toBe(false)
      expect(u.streams[0].getAudioTracks().every((t) => !t.enabled)).toBe(true)
      u.call.setMicrophone(true)
      expect(u.view.isAudio).toBe(false)
    }
    expect(a.view.micOff).toEqual({ [B]: true, [C]: true })
    expect(b.view.micOff).toEqual({ [B]: true, [C]: true })

    a.call.toggleMembersMicrophone()
    await net.settle()
    expect(a.requests.at(-1)).toEqual(['resumeMicrophones', a.view.tag])
    expect(c.streams[0].getAudioTracks().every((t) => t.enabled)).toBe(true)
    expect(a.view.micOff).toEqual({})
  })

  it('only the initiator mutes all, adds, re-invites and finishes: the same calls on an invitee do nothing', async () => {
    const { net, a, b, c } = await ringing()
    await accept(net, b)
    const before = b.requests.length
    b.call.toggleMembersMicrophone()
    b.call.addMembers([{ uid: 9, name: '孙八' }])
    b.call.reinvite(C)
    b.call.leave(true)
    await net.settle()
    expect(b.requests.length).toBe(before)
    expect(b.view.phase).toBe('Connected')
    expect(c.view.headset).toBe(false)
    expect(a.view.members.map((m) => m.uid)).toEqual([A, C, B])
  })

  it('a member who declined shows "已拒绝"; re-inviting rings it again and its acceptance connects it', async () => {
    const { net, a, b, c } = await ringing()
    await accept(net, b)
    expect(c.call.hangUp()).toBe('closed')
    await net.settle()
    expect(a.view.statuses[C]).toBe(2)
    expect(b.view.statuses[C]).toBe(2)
    await net.advance(1500)
    expect(c.view.visible).toBe(false)

    a.call.reinvite(C)
    await net.settle()
    expect(a.view.statuses[C]).toBeUndefined()
    expect(c.view.phase).toBe('Ringing')
    await accept(net, c)
    expect(b.view.statuses[C]).toBeUndefined()
    expect(net.openPairs()).toEqual(['1->2', '1->3', '2->3'])
  })

  it('"结束会议" sends quit and finish; every invitee closes with "挂断电话" and each side keeps a record', async () => {
    const { net, a, b, c } = await ringing('groupRtcVideo')
    await accept(net, b, c)
    for (const u of [a, b, c]) u.flags.rtcTime = '00:01:02'
    expect(a.call.hangUp()).toBe('choose')
    a.call.leave(true)
    await net.settle()
    expect(requestNames(a).slice(-2)).toEqual(['quit', 'finish'])
    for (const u of [b, c]) expect(u.view.reason).toBe('挂断电话')
    for (const u of [a, b, c]) {
      expect(u.view.phase).toBe('Closing')
      expect(u.flags.onLine).toBe(false)
      expect(u.records).toEqual([
        expect.objectContaining({ sender: A, receiver: A, video: 1, audio: 0, content: '已接通', action: '912', extra: a.view.tag }),
      ])
      expect(JSON.parse(u.records[0].memberList)).toEqual({ 1: '张三', 2: '李四', 3: '王五' })
      expect(u.peers.every((p) => p.closed)).toBe(true)
      expect(u.streams[0].getTracks().every((t) => t.stopped)).toBe(true)
    }
    await net.advance(1500)
    for (const u of [a, b, c]) expect(u.view.visible).toBe(false)
  })

  it('the camera switch turns the local video off and shows "摄像头关闭" for that member on the others', async () => {
    const { net, a, b, c } = await ringing('groupRtcVideo')
    await accept(net, b, c)
    b.call.setCamera(false)
    await net.settle()
    expect(b.streams[0].getVideoTracks()[0].enabled).toBe(false)
    expect(b.view.cameraOff[B]).toBe(true)
    expect(a.view.cameraOff[B]).toBe(true)
    expect(c.view.cameraOff[B]).toBe(true)
  })
})

type Ending = {
  name: string
  run: (w: { net: SimNet; a: SimUser; b: SimUser; c: SimUser }) => Promise<unknown> | unknown
  who: 'a' | 'b'
  requests: string[]
  tagRemoved: boolean
  reason: string
}

const ENDINGS: Ending[] = [
  {
    name: 'initiator hangs up before any media',
    who: 'a',
    run: ({ a }) => a.call.hangUp(),
    requests: ['start', 'cancel'],
    tagRemoved: true,
    reason: '取消通话',
  },
  {
    name: 'invitee declines',
    who: 'b',
    run: ({ b }) => b.call.hangUp(),
    requests: ['reject'],
    tagRemoved: true,
    reason: '拒绝通话',
  },
  {
    name: 'invitee lets the invitation ring out',
    who: 'b',
    run: ({ net }) => net.advance(60_000),
    requests: [],
    tagRemoved: false,
    reason: '取消通话',
  },
  {
    name: 'initiator cancels while the invitee rings',
    who: 'b',
    run: async ({ net, a }) => {
      a.call.hangUp()
      await net.settle()
    },
    requests: [],
    tagRemoved: false,
    reason: '取消通话',
  },
  {
    name: 'answered on another device',
    who: 'b',
    run: ({ b, a }) =>
      b.call.onSignal('groupOtherAccept', {
        id: 0,
        action: '930',
        content: '',
        sender: String(A),
        receiver: String(B),
        extra: a.view.tag,
        title: '',
        format: '',
        timestamp: 0,
      }),
    requests: [],
    tagRemoved: false,
    reason: '已经在其他设备接听',
  },
  {
    name: 'declined on another device',
    who: 'b',
    run: ({ b, a }) =>
      b.call.onSignal('groupOtherReject', {
        id: 0,
        action: '931',
        content: '',
        sender: String(A),
        receiver: String(B),
        extra: a.view.tag,
        title: '',
        format: '',
        timestamp: 0,
      }),
    requests: [],
    tagRemoved: false,
    reason: '拒绝通话',
  },
]

describe('endings before any media: one reason, its requests, the tag, and a missed record', () => {
  it.each(ENDINGS)('$name → $reason', async (ending) => {
    const world = await ringing()
    const user = world[ending.who]
    const tag = world.a.view.tag
    await ending.run(world)
    await world.net.settle()
    expect(user.view.reason).toBe(ending.reason)
    expect(requestNames(user)).toEqual(ending.requests)
    expect(user.tags).toEqual(ending.tagRemoved ? [tag, null] : [tag])
    expect(user.records).toEqual([expect.objectContaining({ content: ending.reason, callTime: '', action: '913', unread: 1, sender: A })])
    expect(user.flags.onLine).toBe(false)
    if (ending.reason === '已经在其他设备接听') expect(user.toasts).toEqual([GROUP_TEXTS.answeredElsewhere])
  })

  it('local media refused: the initiator cancels and keeps its tag, an invitee declines and removes it', async () => {
    const net = new SimNet()
    const a = net.user(A, '张三')
    const b = net.user(B, '李四')
    b.media = () => Promise.reject(new Error('NotAllowedError'))
    a.call.start('groupRtcVideo', [member(b)], null)
    await net.settle()
    expect(b.toasts).toEqual(['请检测摄像头/语音'])
    expect(requestNames(b)).toEqual(['reject'])
    expect(b.tags).toEqual([a.view.tag, null])
    expect(b.view.reason).toBe('拒绝通话')

    const c = net.user(C, '王五')
    c.media = () => Promise.reject(new Error('NotFoundError'))
    c.call.start('groupRtcVoice', [member(a)], null)
    await net.settle()
    expect(requestNames(c)).toEqual(['cancel'])
    expect(c.tags).toHaveLength(1)
    expect(c.view.reason).toBe('取消通话')
  })
})

describe('timeouts', () => {
  it('the initiator marks "超时" on whoever has no media after 60 s, and never cuts a connected member', async () => {
    const { net, a, b } = await ringing()
    await accept(net, b)
    await net.advance(60_000)
    expect(a.view.statuses).toEqual({ [C]: 4 })
    expect(a.view.phase).toBe('Connected')
  })

  it('an accepted invitee is not closed by its 60 s; one that never answered is', async () => {
    const { net, b, c } = await ringing()
    await accept(net, b)
    await net.advance(60_000)
    expect(b.view.phase).toBe('Connected')
    expect(c.view.phase).toBe('Closing')
  })

  it('a re-invited member is marked "超时" when it is still not connected 60 s later', async () => {
    const { net, a, b, c } = await ringing()
    await accept(net, b)
    c.call.hangUp()
    await net.advance(1500)
    a.call.reinvite(C)
    await net.settle()
    await net.advance(59_000)
    expect(a.view.statuses[C]).toBeUndefined()
    await net.advance(1_000)
    expect(a.view.statuses[C]).toBe(4)
  })
})

describe('what does not belong to this call', () => {
  it('events with another tag (a one-to-one call, an earlier call) change nothing', async () => {
    const { net, a, b } = await ringing()
    await accept(net, b)
    const stray = { id: 0, content: '', sender: String(C), receiver: String(A), title: '', format: '', timestamp: 0 }
    a.call.onSignal('rejectCall', { ...stray, action: '903', extra: '' })
    a.call.onSignal('quitRtc', { ...stray, action: '918', extra: 'uOtherCall' })
    b.call.onSignal('handleUp', { ...stray, action: '924', extra: 'uOtherCall' })
    expect(a.view.statuses).toEqual({})
    expect(b.view.phase).toBe('Connected')
  })

  it('a start while a call is open, or while the busy flag is up, is refused with "当前正在通话中"', async () => {
    const { a, b } = await ringing()
    expect(a.call.start('groupRtcVoice', [member(b)], null)).toBe(false)
    expect(a.toasts).toEqual(['当前正在通话中'])
    expect(b.call.start('groupRtcVoice', [{ uid: 9, name: '孙八' }], null)).toBe(false)
  })
})
