import { describe, expect, it } from 'vitest'
import { groupCallRecord, recordSubtitle, recordTitle } from './groupRecord'

const members = [
  { uid: 3, name: '王五' },
  { uid: 1, name: '张三' },
  { uid: 2, name: '李四' },
]

describe('the record a closed group window leaves', () => {
  it.each([
    ['a call that connected', '00:03:10', '退出通话', { content: '已接通', callTime: '00:03:10', action: '912', unread: 0 }],
    ['a missed invitation', '', '取消通话', { content: '取消通话', callTime: '', action: '913', unread: 1 }],
    ['answered on another device', '', '已经在其他设备接听', { content: '已经在其他设备接听', callTime: '', action: '913', unread: 1 }],
  ] as const)('%s', (_name, rtcTime, reason, expected) => {
    const row = groupCallRecord({ initiatorId: 3, members, kind: 'groupRtcVideo', reason, rtcTime, tag: 'uTag', now: 42 })
    expect(row).toEqual({
      sender: 3,
      receiver: 3,
      memberList: '{"1":"张三","2":"李四","3":"王五"}',
      video: 1,
      audio: 0,
      format: 0,
      extra: 'uTag',
      createTime: 42,
      ...expected,
    })
  })

  it('a voice call is audio 1, video 0', () => {
    const row = groupCallRecord({ initiatorId: 1, members, kind: 'groupRtcVoice', reason: '拒绝通话', rtcTime: '', tag: 't', now: 0 })
    expect([row.audio, row.video]).toEqual([1, 0])
  })
})

describe('how the record list names a row', () => {
  it.each([
    [{ sender: 2, audio: 1, memberList: '{"1":"张三","2":"李四","3":"王五"}' }, '李四发起了语音通话', ' (3人)张三,李四,王五'],
    [{ sender: 1, audio: 0, memberList: '{"1":"张三","4":"赵六"}' }, '张三发起了视频通话', ' (2人)张三,赵六'],
  ])('%o', (row, title, subtitle) => {
    expect(recordTitle(row)).toBe(title)
    expect(recordSubtitle(row)).toBe(subtitle)
  })
})
