import { request } from '../request'
import type { ApiResponse, Id } from '../types'

// The greeting (default "我是" + own name) is encoded, so "&" and "#" in it arrive whole.
export const applyFriend = (uid: Id, message: string) =>
  request<ApiResponse<null>>({ url: `/friend/apply/${uid}`, method: 'post', params: { message } })

export const acceptFriend = (uid: Id, alias: string) =>
  request<ApiResponse<null>>({ url: '/friend/accept', method: 'post', data: { uid, alias } })

export const deleteFriend = (uid: Id) => request<ApiResponse<null>>({ url: `/friend/${uid}`, method: 'delete' })

export const setFriendAlias = (uid: Id, alias: string) =>
  request<ApiResponse<null>>({ url: '/friend/alias', method: 'post', data: { uid, alias } })

// 1 one-to-one peer, 2 group, 3 system notifications (targetId 0), 4 official account.
export type SilenceType = 1 | 2 | 3 | 4

export const silence = (targetId: Id, type: SilenceType) =>
  request<ApiResponse<null>>({ url: '/notification/silent', method: 'post', params: { targetId, type } })

export const unsilence = (targetId: Id, type: SilenceType) =>
  request<ApiResponse<null>>({ url: '/notification/silent', method: 'delete', params: { targetId, type } })
