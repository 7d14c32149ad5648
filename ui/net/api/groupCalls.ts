import { FORM_TYPE, request } from '../request'
import type { ApiResponse, Id } from '../types'

// Group call signalling; `tag` names the call room, `member` maps user id →
// name, `type` "10" voice or "11" video. Answers arrive as push actions 910–931.

export type Members = Record<string, string>
export type GroupCallType = '10' | '11'

const form = (url: string, data: Record<string, unknown>) =>
  request<ApiResponse<unknown>>({ url, method: 'post', data, headers: { 'Content-Type': FORM_TYPE } })

const json = (url: string, data: Record<string, unknown>) => request<ApiResponse<unknown>>({ url, method: 'post', data })

// `groupId`: the chat group a call was started from; the service then rings only its members.
const startBody = (member: Members, tag: string, groupId?: Id | null) => (groupId == null ? { member, tag } : { member, tag, groupId })
export const startGroupVoice = (member: Members, tag: string, groupId?: Id | null) =>
  json('/webrtc/group/voice', startBody(member, tag, groupId))
export const startGroupVideo = (member: Members, tag: string, groupId?: Id | null) =>
  json('/webrtc/group/video', startBody(member, tag, groupId))
export const acceptGroupCall = (tag: string, video: 0 | 1) => json('/webrtc/group/accept', { audio: 1, video, tag })
export const addGroupCallMembers = (member: Members, newMember: Members, type: GroupCallType, tag: string) =>
  json('/webrtc/group/add', { member, newMember, type, tag })
export const recallGroupMember = (tag: string, member: Members, type: GroupCallType, uid: Id) =>
  json('/webrtc/group/recall', { tag, member, type, uid })

export const sendGroupOffer = (body: { uid: Id; description: string; video: 0 | 1; tag: string }) =>
  json('/webrtc/group/transmit/offer', { ...body, audio: 1 })
export const sendGroupAnswer = (body: { description: string; audio: 0 | 1; tag: string; uid: Id; video: 0 | 1 }) =>
  json('/webrtc/group/transmit/answer', body)
export const sendGroupIce = (uid: Id, tag: string, candidate: string) =>
  json('/webrtc/group/transmit/ice', { uid, tag, content: candidate })

export const groupCallBusy = (tag: string) => form('/webrtc/group/busy', { tag })
export const rejectGroupCall = (tag: string) => form('/webrtc/group/reject', { tag })
export const cancelGroupCall = (tag: string) => form('/webrtc/group/cancel', { tag })
export const quitGroupCall = (tag: string) => form('/webrtc/group/quit', { tag })
export const finishGroupCall = (tag: string) => form('/webrtc/group/finish', { tag })
export const switchCamera = (tag: string, value: boolean) => form('/webrtc/group/camera/switch', { tag, value })
export const switchMicrophone = (tag: string, value: boolean) => form('/webrtc/group/microphone/switch', { tag, value })
export const disableMicrophone = (tag: string) => form('/webrtc/group/microphone/disable', { tag })
export const resumeMicrophone = (tag: string) => form('/webrtc/group/microphone/resume', { tag })
