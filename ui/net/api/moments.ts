import { request } from '../request'
import type { ApiResponse, Id } from '../types'

export interface NewMoment {
  type: number
  visibleType: number
  text: string
  content: string
  metadata: string
  [field: string]: unknown
}

export type Moment = Record<string, unknown> & { id: Id }

export const postMoment = (moment: NewMoment) => request<ApiResponse<Id>>({ url: '/moment', method: 'post', data: moment })

export const deleteMoment = (id: Id) => request<ApiResponse<null>>({ url: `/moment/${id}`, method: 'delete' })

export const getMoment = (id: Id) => request<ApiResponse<Moment>>({ url: `/moment/${id}`, method: 'get' })

export const timeline = (page: number) => request<ApiResponse<Moment[]>>({ url: `/moment/timeline/${page}`, method: 'get' })

export const myMoments = (page: number) => request<ApiResponse<Moment[]>>({ url: `/moment/list/me/${page}`, method: 'get' })

export const othersMoments = (uid: Id, page: number) =>
  request<ApiResponse<Moment[]>>({ url: `/moment/list/other/${uid}/${page}`, method: 'get' })

export const gallery = (uid: Id) => request<ApiResponse<Moment[]>>({ url: `/moment/gallery/${uid}`, method: 'get' })

export const setMomentRule = (targetId: Id, type: number) =>
  request<ApiResponse<null>>({ url: `/moment/rule/${targetId}/${type}`, method: 'post' })

export const clearMomentRule = (targetId: Id, type: number) =>
  request<ApiResponse<null>>({ url: `/moment/rule/${targetId}/${type}`, method: 'delete' })

export type NewComment = { content: string; momentId: Id; type: 0; uid: Id } | { content: string; momentId: Id; type: 1; parentId: Id }

export const postComment = (comment: NewComment) => request<ApiResponse<Id>>({ url: '/comment', method: 'post', data: comment })

export const getComment = (id: Id) => request<ApiResponse<Record<string, unknown> & { uid: Id }>>({ url: `/comment/${id}`, method: 'get' })

export const deleteComment = (id: Id) => request<ApiResponse<null>>({ url: `/comment/${id}`, method: 'delete' })

export const praiseMoment = (momentId: Id) =>
  request<ApiResponse<Id>>({ url: `/comment/praise/${momentId}`, method: 'post', data: { momentId } })
