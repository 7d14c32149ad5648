// What the call window shows for a call's kind and state: its title, status line and buttons.
import { isCaller, isVideo, type CallPhase, type RtcType } from './callState'

export const WAITING_TEXT = '正在等待对方接听'

export function windowTitle(rtcType: RtcType | null): string {
  return rtcType === 'voice' || rtcType === 'voiced' ? '音频通话' : '视频通话'
}

/** The line under the peer's name until media flows; afterwards the duration counter takes its place. */
export function statusText(rtcType: RtcType | null): string {
  if (isCaller(rtcType)) return WAITING_TEXT
  return isVideo(rtcType) ? '对方正在请求与您视频通话' : '对方正在请求与您语音通话'
}

export interface CallButtons {
  accept: boolean
  microphone: boolean
  camera: boolean
  hangUp: boolean
}

export function buttonsFor(rtcType: RtcType | null, phase: CallPhase): CallButtons {
  const connected = phase === 'Connected'
  return {
    // The callee answers while it rings; the voice panel offers it for "voiced", the video panel for "videod".
    accept: !isCaller(rtcType) && phase === 'Ringing',
    microphone: connected,
    camera: connected && isVideo(rtcType),
    hangUp: phase !== 'Closing',
  }
}
