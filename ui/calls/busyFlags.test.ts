import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { PushMessage } from '@/net/push'
import { createCheckCall } from '@/push/checkCall'
import { createAppStore, type AppStore } from '@/shell/store'
import { CallWindow, CLOSING_MS, initialCallView } from './callWindow'
import { callHarness, signal, streamOf, type CallHarness } from './calls.testing'

// checkCall and the call window over one store, as in the app: the busy flags an ended call leaves
// decide whether the next invitation rings or is answered busy.

let store: AppStore
let h: CallHarness
let w: CallWindow
let checkCall: (message: PushMessage) => Promise<void>
let busyAnswers: string[]

beforeEach(() => {
  vi.useFakeTimers()
  store = createAppStore()
  h = callHarness({
    online: () => store.state.user.onLine,
    setOnline: (v) => store.commit('user/SET_ONLINE', v),
    callId: () => store.state.user.callId,
    setCallId: (id) => store.commit('user/SET_CALLID', id),
    rtcTime: () => store.state.user.rtcTime,
    setRtcTime: (t) => store.commit('user/SET_RTC_TIME', t),
  })
  w = new CallWindow(initialCallView(), h.deps)
  busyAnswers = []
  checkCall = createCheckCall({
    inCall: () => Boolean(store.state.user.onLine),
    canRing: (kind) => kind === 'single',
    setOnline: (v) => store.commit('user/SET_ONLINE', v),
    setCallId: (id) => store.commit('user/SET_CALLID', id),
    answerBusy: async (targetId) => void busyAnswers.push(targetId),
    answerGroupBusy: async () => {},
    emit: (event, payload) => {
      if (event === 'dialedRtcBus') {
        const { rtcType, userId } = payload as { rtcType: 'voiced' | 'videod'; userId: string }
        w.ring(rtcType, Number(userId))
      } else if (event === 'rtcMessage') {
        const { type, message } = payload as { type: string; message: PushMessage }
        w.onSignal(type, message)
      }
    },
  })
})
afterEach(() => vi.useRealTimers())

const settle = async () => {
  await vi.advanceTimersByTimeAsync(0)
}
const settle60 = async () => {
  await vi.advanceTimersByTimeAsync(60_000)
}
const flags = () => ({ onLine: store.state.user.onLine, callId: store.state.user.callId, rtcTime: store.state.user.rtcTime })

async function incoming(from: number, action = '900') {
  await checkCall(signal(action, from))
  await settle()
}

async function connect(from: number) {
  await incoming(from)
  w.accept()
  await checkCall(signal('908', from, 'offer-sdp'))
  await settle()
  h.peers.at(-1)!.receive(streamOf('audio'))
}

const endings: [string, () => Promise<void>][] = [
  ['rejected here', async () => (await incoming(21), w.hangUp())],
  ['hung up here', async () => (await connect(21), w.hangUp())],
  ['hung up by the caller', async () => (await connect(21), await checkCall(signal('905', 21)))],
  ['cancelled by the caller', async () => (await incoming(21), await checkCall(signal('906', 21)))],
  ['answered on another device', async () => (await incoming(21), await checkCall(signal('928', 1)))],
  ['rejected on another device', async () => (await incoming(21), await checkCall(signal('929', 1)))],
  [
    'without a microphone',
    async () => {
      h.media = async () => {
        throw new DOMException('denied', 'NotAllowedError')
      }
      await incoming(21)
      h.media = callHarness().media
    },
  ],
  ['when the window went away', async () => (await connect(21), w.dispose())],
  ['an own call answered busy', async () => (w.call('video', 21), await settle(), await checkCall(signal('904', 21)))],
  ['an own call that nobody answered', async () => (w.call('voice', 21), await settle(), await settle60())],
  ['an own call cancelled', async () => (w.call('voice', 21), await settle(), w.hangUp())],
]

describe('after a call ends, the next invitation rings', () => {
  it.each(endings)('%s', async (_case, end) => {
    await end()
    expect(flags()).toEqual({ onLine: false, callId: -1, rtcTime: expect.any(String) })
    await vi.advanceTimersByTimeAsync(CLOSING_MS)
    expect(flags()).toEqual({ onLine: false, callId: -1, rtcTime: '' })

    await incoming(22, '901')
    expect(busyAnswers).toEqual([])
    expect(w.view).toMatchObject({ phase: 'Ringing', rtcType: 'videod', userId: 22 })
    expect(flags()).toMatchObject({ onLine: true, callId: 22 })
  })

  it('also within the hang-up tone of the last call', async () => {
    await connect(21)
    await checkCall(signal('905', 21))
    await incoming(22)
    expect(busyAnswers).toEqual([])
    expect(w.view).toMatchObject({ phase: 'Ringing', userId: 22 })
    await vi.advanceTimersByTimeAsync(CLOSING_MS)
    expect(w.view).toMatchObject({ phase: 'Ringing', visible: true, userId: 22 })
    expect(flags()).toMatchObject({ onLine: true, callId: 22 })
  })
})

describe('during a call, another invitation is answered busy', () => {
  it.each<[string, () => Promise<void>]>([
    ['ringing', () => incoming(21)],
    ['accepted', async () => (await incoming(21), w.accept())],
    ['connected', () => connect(21)],
    ['dialling out', async () => (w.call('voice', 21), await settle())],
  ])('while %s', async (_case, reach) => {
    await reach()
    const view = { ...w.view }
    const callFlags = flags()
    await incoming(22)
    expect(busyAnswers).toEqual(['22'])
    expect(w.view).toEqual(view)
    expect(flags()).toEqual(callFlags)
    expect(h.records).toEqual([])
  })
})
