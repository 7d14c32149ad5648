import { describe, expect, it } from 'vitest'
import { formatDuration, recordFor } from './callRecords'
import type { CallStep } from './callState'

type End = NonNullable<CallStep['end']>
const context = { rtcType: 'videod' as const, peerId: 7, meId: 1, rtcTime: '00:03:09', time: 5000 }

describe('the record a call leaves', () => {
  it.each<[string, End, string, string, [number, number], string]>([
    ['my hang-up', { by: 'me', how: 'hangup' }, '905', '通话结束', [1, 7], '00:03:09'],
    ["the peer's hang-up", { by: 'peer', how: 'handleUp' }, '905', '通话结束', [7, 1], '00:03:09'],
    ['my reject', { by: 'me', how: 'reject' }, '903', '已拒绝', [1, 7], ''],
    ["the peer's reject", { by: 'peer', how: 'rejectCall' }, '903', '对方已拒绝', [7, 1], ''],
    ['my cancel', { by: 'me', how: 'cancel' }, '906', '已取消', [1, 7], ''],
    ["the peer's cancel", { by: 'peer', how: 'cancelCall' }, '906', '对方已取消', [7, 1], ''],
    ["the peer's busy answer", { by: 'peer', how: 'busyCall' }, '904', '对方正忙', [7, 1], ''],
  ])('%s: action %s, "%s"', (_case, end, action, text, [sender, receiver], callTime) => {
    expect(recordFor(end, context)).toEqual({
      id: 5000,
      sender,
      receiver,
      action,
      content: JSON.stringify({ text, type: 'videod' }),
      callTime,
      extra: '',
      format: 0,
      loading: 0,
      fail: 0,
      unread: 0,
      isLocal: 1,
      createTime: 5000,
    })
  })

  it.each<End>([
    { by: 'elsewhere', how: 'otherAccept' },
    { by: 'elsewhere', how: 'otherReject' },
  ])('a call taken on another device leaves none (%j)', (end) => {
    expect(recordFor(end, context)).toBeNull()
  })
})

describe('the duration counter', () => {
  it.each([
    [0, '00:00:00'],
    [59, '00:00:59'],
    [61, '00:01:01'],
    [3599, '00:59:59'],
    [3600, '01:00:00'],
    [100 * 3600 + 5, '100:00:05'],
  ])('%i s reads %s', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text)
  })
})
