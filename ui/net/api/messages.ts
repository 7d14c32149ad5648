import { request } from '../request'
import type { ApiResponse, Id, PushRecord } from '../types'

export type ChatAction = '0' | '3'

export interface OutgoingMessage {
  content: string
  format: number
  // JSON text; "{}" when the message has no attributes.
  title: string
  age?: number
  /** The record's client id: the service answers a repeated send with its first result. */
  uuid?: string
}

export const sendMessage = (uid: Id, message: OutgoingMessage) =>
  request<ApiResponse<string | number>>({ url: '/message', method: 'post', data: { uid, ...message } })

export const sendGroupMessage = (groupId: Id, message: OutgoingMessage) =>
  request<ApiResponse<string | number>>({ url: '/message/group', method: 'post', data: { groupId, ...message } })

export interface ForwardTarget {
  action: ChatAction
  id: Id
  age?: number
}

export interface ForwardResult {
  id: Id
  action: ChatAction
  mid: string | number
  timestamp: number
}

export const forwardMessage = (body: { content: string; extra: string; format: number; receiver: ForwardTarget[]; uuid?: string }) =>
  request<ApiResponse<ForwardResult[]>>({ url: '/message/forward', method: 'post', data: body })

export const revokeMessage = (messageId: string | number, action: ChatAction) =>
  request<ApiResponse<null>>({ url: `/message/revoke/${messageId}?action=${action}`, method: 'delete' })

export const sendTyping = (uid: Id) => request<ApiResponse<null>>({ url: '/message/typing', method: 'post', params: { uid } })

export const readMessages = (uid: Id, idList: (string | number)[]) =>
  request<ApiResponse<null>>({ url: '/message/read', method: 'post', data: { idList, uid } })

export const readGroupMessages = (groupId: Id, content: Record<string, (string | number)[]>) =>
  request<ApiResponse<null>>({ url: '/message/read/group', method: 'post', data: { content, groupId } })

// `deviceId` names this device before its push channel bound the session: copies of its own sends stay out.
export const offlineMessages = (deviceId: string) =>
  request<ApiResponse<PushRecord[]>>({ url: '/message/lookup/offline', method: 'get', params: { deviceId } })

/** One conversation of "/message/lookup/recent": its last page of history, newest first. */
export interface RecentConversation {
  action: string
  id: number
  messageList: PushRecord[]
}

// At sign-in: the recent conversations with their messages newer than `afterId`,
// except those still waiting in this device's offline list.
export const recentConversations = (afterId: number, deviceId: string) =>
  request<ApiResponse<RecentConversation[]>>({ url: '/message/lookup/recent', method: 'get', params: { afterId, deviceId } })

export const receiveMessage = (id: string | number, action: string) =>
  request<ApiResponse<null>>({ url: `/message/receive/${id}?action=${action}`, method: 'post' })

export const receiveBatch = (ids: number[]) => request<ApiResponse<null>>({ url: '/message/receive/batch', method: 'post', data: { ids } })
export const receiveAll = () => request<ApiResponse<null>>({ url: '/message/receive/all', method: 'post' })

// `fromId` null asks for the newest page; fewer than 20 records ends paging.
export const historyP2p = (id: Id, fromId: string | number | null) =>
  request<ApiResponse<Record<string, unknown>[]>>({ url: '/message/lookup/p2p', method: 'get', params: { id, fromId } })

export const historyGroup = (id: Id, fromId: string | number | null) =>
  request<ApiResponse<Record<string, unknown>[]>>({ url: '/message/lookup/group', method: 'get', params: { id, fromId } })
