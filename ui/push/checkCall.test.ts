import { describe, expect, it } from 'vitest'
import type { PushMessage } from '@/net/push/frame'
import { createCheckCall, type CallRoutingDeps } from './checkCall'

function call(action: string): PushMessage {
  return { id: 9, action, content: 'sdp', sender: '21', receiver: '12', extra: 'room-7', title: '', format: '', timestamp: 3 }
}

function harness(inCall: boolean, shown: ('single' | 'group')[] = ['single', 'group']) {
  const log: unknown[][] = []
  const deps: CallRoutingDeps = {
    inCall: () => inCall,
    canRing: (kind) => shown.includes(kind),
    setOnline: (v) => void log.push(['SET_ONLINE', v]),
    setCallId: (v) => void log.push(['SET_CALLID', v]),
    answerBusy: async (targetId) => void log.push(['/webrtc/busy', targetId]),
    answerGroupBusy: async (tag) => void log.push(['/webrtc/group/busy', tag]),
    emit: (event, payload) => void log.push([event, payload]),
  }
  return { log, checkCall: createCheckCall(deps) }
}

describe('checkCall invitations', () => {
  it.each([
    ['900', 'voiced'],
    ['901', 'videod'],
  ])('"%s" while idle rings as %s and takes the call state', async (action, rtcType) => {
    const { log, checkCall } = harness(false)
    await checkCall(call(action))
    expect(log).toEqual([
      ['dialedRtcBus', { rtcType, userId: '21' }],
      ['SET_ONLINE', true],
      ['SET_CALLID', 21],
    ])
  })

  it.each(['900', '901'])('"%s" during a call answers busy and leaves the call state', async (action) => {
    const { log, checkCall } = harness(true)
    await checkCall(call(action))
    expect(log).toEqual([['/webrtc/busy', '21']])
  })

  it.each([
    ['910', 'groupRtcVoice'],
    ['911', 'groupRtcVideo'],
  ])('"%s" while idle shows the group invitation %s', async (action, type) => {
    const { log, checkCall } = harness(false)
    const message = call(action)
    await checkCall(message)
    expect(log).toEqual([
      ['groupRtcBus', { type, message }],
      ['SET_ONLINE', true],
    ])
  })

  it.each(['910', '911'])('"%s" during a call answers group busy with the tag', async (action) => {
    const { log, checkCall } = harness(true)
    await checkCall(call(action))
    expect(log).toEqual([['/webrtc/group/busy', 'room-7']])
  })
})

describe('invitations a page cannot show', () => {
  it.each<[string, 'single' | 'group']>([
    ['900', 'group'],
    ['901', 'group'],
    ['910', 'single'],
    ['911', 'single'],
  ])('"%s" where only %s calls are shown neither rings nor raises the busy flag', async (action, shown) => {
    const { log, checkCall } = harness(false, [shown])
    await checkCall(call(action))
    expect(log).toEqual([])
  })

  it('a page without group calls still answers busy to a group invitation during a call', async () => {
    const { log, checkCall } = harness(true, ['single'])
    await checkCall(call('910'))
    expect(log).toEqual([['/webrtc/group/busy', 'room-7']])
  })
})

describe('checkCall signalling', () => {
  const table: [string, string][] = [
    ['902', 'acceptRtc'],
    ['903', 'rejectCall'],
    ['904', 'busyCall'],
    ['905', 'handleUp'],
    ['906', 'cancelCall'],
    ['907', 'transmitIce'],
    ['908', 'acceptOffer'],
    ['909', 'answer'],
    ['912', 'acceptRtc'],
    ['913', 'rejectCall'],
    ['914', 'busyCall'],
    ['915', 'voiceSwitch'],
    ['916', 'cameraSwitch'],
    ['917', 'addGroup'],
    ['918', 'quitRtc'],
    ['919', 'cancelCall'],
    ['920', 'acceptOffer'],
    ['921', 'answer'],
    ['922', 'transmitIce'],
    ['923', 'timeOut'],
    ['924', 'handleUp'],
    ['925', 'voiceDisable'],
    ['926', 'voiceResume'],
    ['928', 'otherAccept'],
    ['929', 'otherReject'],
    ['930', 'groupOtherAccept'],
    ['931', 'groupOtherReject'],
  ]

  it.each(table)('"%s" → rtcMessage %s, busy or not', async (action, type) => {
    for (const inCall of [false, true]) {
      const { log, checkCall } = harness(inCall)
      const message = call(action)
      await checkCall(message)
      expect(log).toEqual([['rtcMessage', { type, message }]])
    }
  })

  it.each(['927', '932', '997'])('"%s" is ignored', async (action) => {
    const { log, checkCall } = harness(false)
    await checkCall(call(action))
    expect(log).toEqual([])
  })
})
