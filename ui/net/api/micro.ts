import { request } from '../request'
import type { ApiResponse, Id, MicroServer, MicroServerMenu } from '../types'

export const searchMicroServers = (name: string) =>
  request<ApiResponse<MicroServer[]>>({ url: '/micro/server/search/0/0', method: 'get', params: { name } })

export const getMicroServer = (id: Id) => request<ApiResponse<MicroServer>>({ url: `/micro/server/${id}`, method: 'get' })

export const microServerMenus = (id: Id) => request<ApiResponse<MicroServerMenu[]>>({ url: `/micro/server/menu/list/${id}`, method: 'get' })

export const followMicroServer = (id: Id) => request<ApiResponse<null>>({ url: `/micro/server/subscribe/${id}`, method: 'post' })

export const unfollowMicroServer = (id: Id) => request<ApiResponse<null>>({ url: `/micro/server/subscribe/${id}`, method: 'delete' })

export interface WebhookReply {
  format: number
  content: string
  [field: string]: unknown
}

// The account's own webhook: a third party, so the client never sends it the
// session token unless it lives on the API origin.
export const postMicroWebhook = (webhook: string, body: { content: string; action: 'text' | 'menu'; uid: Id }) =>
  request<ApiResponse<WebhookReply>>({ url: webhook, method: 'post', data: body })
