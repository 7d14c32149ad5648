import { FORM_TYPE, request } from '../request'
import type { ApiResponse, Id } from '../types'

// One-to-one call signalling; answers arrive as push actions 900–909.

const form = (url: string, data: Record<string, unknown>) =>
  request<ApiResponse<unknown>>({ url, method: 'post', data, headers: { 'Content-Type': FORM_TYPE } })

const json = (url: string, data: Record<string, unknown>) => request<ApiResponse<unknown>>({ url, method: 'post', data })

export const callVoice = (targetId: Id) => form('/webrtc/voice', { targetId, audio: true })
export const callVideo = (targetId: Id) => form('/webrtc/video', { targetId, audio: true, video: true })
export const acceptCall = (targetId: Id) => form('/webrtc/accept', { targetId, audio: true, video: true })
export const rejectCall = (targetId: Id) => form('/webrtc/reject', { targetId })
export const busyCall = (targetId: Id) => form('/webrtc/busy', { targetId })
// type 1 video, 0 voice
export const cancelCall = (targetId: Id, type: 0 | 1) => form('/webrtc/cancel', { targetId, type })
export const hangupCall = (targetId: Id) => form('/webrtc/hangup', { targetId })

export const sendOffer = (uid: Id, sdp: string) => json('/webrtc/transmit/offer', { uid, content: sdp })
export const sendAnswer = (uid: Id, sdp: string) => json('/webrtc/transmit/answer', { uid, content: sdp })
export const sendIce = (uid: Id, candidate: string) => json('/webrtc/transmit/ice', { uid, content: candidate })
