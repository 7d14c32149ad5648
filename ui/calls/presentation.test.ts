import { describe, expect, it } from 'vitest'
import type { CallPhase, RtcType } from './callState'
import { buttonsFor, statusText, windowTitle } from './presentation'

describe('what the call window says', () => {
  it.each<[RtcType, string, string]>([
    ['voice', '音频通话', '正在等待对方接听'],
    ['video', '视频通话', '正在等待对方接听'],
    ['voiced', '音频通话', '对方正在请求与您语音通话'],
    ['videod', '视频通话', '对方正在请求与您视频通话'],
  ])('%s: title %s, status %s', (rtcType, title, status) => {
    expect([windowTitle(rtcType), statusText(rtcType)]).toEqual([title, status])
  })

  it.each<[RtcType, CallPhase, string[]]>([
    ['voiced', 'Ringing', ['accept', 'hangUp']],
    ['videod', 'Ringing', ['accept', 'hangUp']],
    ['voiced', 'Accepted', ['hangUp']],
    ['voice', 'Dialling', ['hangUp']],
    ['voice', 'Connected', ['microphone', 'hangUp']],
    ['video', 'Connected', ['microphone', 'camera', 'hangUp']],
    ['videod', 'Connected', ['microphone', 'camera', 'hangUp']],
    ['video', 'Closing', []],
  ])('%s while %s offers %j', (rtcType, phase, offered) => {
    const buttons = buttonsFor(rtcType, phase)
    expect(
      Object.entries(buttons)
        .filter(([, shown]) => shown)
        .map(([name]) => name),
    ).toEqual(offered)
  })
})
