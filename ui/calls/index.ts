// One-to-one voice and video calls: the call host in the main window, the call buttons of one-to-one
// chats, and the records finished calls leave in the chat.
import { registerChatTools } from '@/messaging/conversations'
import { landed } from '@/shell/features'
import { slots } from '@/shell/slots'
import ChatCallTools from './ChatCallTools.vue'
import RtcBox from './RtcBox.vue'

export { formatDuration, recordFor, RECORD_TEXTS } from './callRecords'
export { transition, type CallPhase, type RtcType } from './callState'
export { CallWindow, initialCallView, type CallView, type CallWindowDeps } from './callWindow'

/** Mounts the call host and the chat's call buttons where this page can hold calls; returns their removal. */
export function installCalls(): () => void {
  if (!landed('calls')) return () => {}
  slots.callBox = RtcBox
  registerChatTools(ChatCallTools)
  return () => {
    slots.callBox = null
    registerChatTools(null)
  }
}
