// Voice and video calls: the call host in the main window, the call buttons of one-to-one and group
// chats, the records finished calls leave in the chat, and the group call-record pages.
import { registerChatTools, registerGroupChatTools } from '@/messaging/conversations'
import { landed } from '@/shell/features'
import { registerSideList, slots } from '@/shell/slots'
import ChatCallTools from './ChatCallTools.vue'
import CallRecordList from './group/CallRecordList.vue'
import GroupChatCallTools from './group/GroupChatCallTools.vue'
import RtcBox from './RtcBox.vue'

export { formatDuration, recordFor, RECORD_TEXTS } from './callRecords'
export { transition, type CallPhase, type RtcType } from './callState'
export { CallWindow, initialCallView, type CallView, type CallWindowDeps } from './callWindow'
export { GroupCall, initialGroupView, type GroupCallDeps, type GroupView } from './group/groupCall'

/** Mounts the call host and the chat's call buttons where this page can hold calls; returns their removal. */
export function installCalls(): () => void {
  if (!landed('calls')) return () => {}
  slots.callBox = RtcBox
  registerChatTools(ChatCallTools)
  if (landed('groupCalls')) {
    registerGroupChatTools(GroupChatCallTools)
    registerSideList('callRecords', CallRecordList)
  }
  return () => {
    slots.callBox = null
    registerChatTools(null)
    registerGroupChatTools(null)
  }
}

/** The call-record pages, loaded when first shown. */
export const loadCallList = () => import('./group/CallListPage.vue')
export const loadCallInfo = () => import('./group/CallInfoPage.vue')
