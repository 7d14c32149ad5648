// The call window's dependencies in the running app: the signalling REST calls, the store's flags,
// the tones, WebRTC and media capture (the browser's or the desktop host's), the local user table and the chat's record pipeline.
import { UserService } from '@/db'
import { currentViewer, storeClientRecord } from '@/messaging/model'
import { playHangup, startRing, stopRing } from '@/messaging/notifications'
import * as api from '@/net/api/calls'
import { toast } from '@/shell/feedback'
import { siteinfo } from '@/shell/siteinfo'
import { store } from '@/shell/store'
import type { CallWindowDeps } from './callWindow'
import { callMedia } from './media'
import { ringTimeoutMs, rtcConfiguration, testSettings } from './settings'

async function peerName(userId: number): Promise<string> {
  const [user] = await UserService.getTable({ id: userId })
  return typeof user?.name === 'string' ? user.name : ''
}

export function appCallDeps(): CallWindowDeps {
  return {
    signalling: {
      callVoice: api.callVoice,
      callVideo: api.callVideo,
      acceptCall: api.acceptCall,
      rejectCall: api.rejectCall,
      cancelCall: api.cancelCall,
      hangupCall: api.hangupCall,
      sendOffer: api.sendOffer,
      sendAnswer: api.sendAnswer,
      sendIce: api.sendIce,
    },
    flags: {
      online: () => store.state.user.onLine,
      setOnline: (value) => store.commit('user/SET_ONLINE', value),
      callId: () => store.state.user.callId,
      setCallId: (id) => store.commit('user/SET_CALLID', id),
      rtcTime: () => store.state.user.rtcTime ?? '',
      setRtcTime: (text) => store.commit('user/SET_RTC_TIME', text),
    },
    tones: { startRing, stopRing, playHangup },
    createPeer: () => new RTCPeerConnection(rtcConfiguration(siteinfo.rtc_config.iceServers, testSettings())),
    getMedia: (constraints) => callMedia.getUserMedia(constraints),
    peerName,
    meId: () => currentViewer().id,
    storeRecord: (record, mine) => storeClientRecord(record, mine ? 1 : 0),
    toast: (kind, text, durationMs) => toast(kind, text, durationMs),
    schedule: (run, ms) => {
      const timer = setTimeout(run, ms)
      return () => clearTimeout(timer)
    },
    ringTimeoutMs: () => ringTimeoutMs(testSettings()),
    report: (what, e) => console.error(what, e),
  }
}
