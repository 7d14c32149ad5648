// The group call window's dependencies in the running app: the /webrtc/group/ requests, the store's
// flags, the tones, the push connection's room tag, WebRTC and media capture, and the record table.
import { CallService } from '@/db'
import { currentViewer, guid } from '@/messaging/model'
import { playHangup, startRing, stopRing } from '@/messaging/notifications'
import * as api from '@/net/api/groupCalls'
import { sendBufferTag } from '@/net/push'
import { bus } from '@/shell/bus'
import { toast } from '@/shell/feedback'
import { siteinfo } from '@/shell/siteinfo'
import { store } from '@/shell/store'
import { callMedia } from '../media'
import { ringTimeoutMs, rtcConfiguration, testSettings } from '../settings'
import type { GroupCallDeps } from './groupCall'
import { watchLoudness } from './speaking'

export function appGroupCallDeps(): GroupCallDeps {
  return {
    signalling: {
      start: (kind, member, tag, chatGroupId) =>
        kind === 'groupRtcVideo' ? api.startGroupVideo(member, tag, chatGroupId) : api.startGroupVoice(member, tag, chatGroupId),
      accept: api.acceptGroupCall,
      add: api.addGroupCallMembers,
      recall: api.recallGroupMember,
      offer: api.sendGroupOffer,
      answer: api.sendGroupAnswer,
      ice: api.sendGroupIce,
      reject: api.rejectGroupCall,
      quit: api.quitGroupCall,
      cancel: api.cancelGroupCall,
      finish: api.finishGroupCall,
      camera: api.switchCamera,
      microphone: api.switchMicrophone,
      disableMicrophones: api.disableMicrophone,
      resumeMicrophones: api.resumeMicrophone,
    },
    flags: {
      online: () => store.state.user.onLine,
      setOnline: (value) => store.commit('user/SET_ONLINE', value),
      rtcTime: () => store.state.user.rtcTime ?? '',
      setRtcTime: (text) => store.commit('user/SET_RTC_TIME', text),
    },
    tones: { startRing, stopRing, playHangup },
    pushTag: { set: (tag) => sendBufferTag(tag), remove: () => sendBufferTag() },
    createPeer: () => new RTCPeerConnection(rtcConfiguration(siteinfo.rtc_config.iceServers, testSettings())),
    getMedia: (constraints) => callMedia.getUserMedia(constraints),
    me: () => {
      const viewer = currentViewer()
      return { uid: viewer.id, name: viewer.name }
    },
    newTag: () => guid(),
    storeRecord: (row) => CallService.insert([{ ...row }]),
    recordsChanged: () => bus.emit('refreshCallList'),
    toast: (kind, text) => toast(kind, text),
    schedule: (run, ms) => {
      const timer = setTimeout(run, ms)
      return () => clearTimeout(timer)
    },
    now: () => Date.now(),
    timeoutMs: () => ringTimeoutMs(testSettings()),
    meter: watchLoudness,
    report: (what, e) => console.error(what, e),
  }
}
