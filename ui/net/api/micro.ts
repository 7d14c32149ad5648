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

// Talking to an account goes through the service, which calls the account's webhook itself:
// the user's session never reaches a third party.
export const postMicroWebhook = (id: Id, body: { content: string; action: 'text' | 'menu'; format?: number; title?: string }) =>
  request<ApiResponse<WebhookReply>>({ url: `/micro/server/webhook/${id}`, method: 'post', data: body })
