import { request } from '../request'
import type { ApiResponse, Emoticon, Id } from '../types'

export const emoticonMall = (page = 0) => request<ApiResponse<Emoticon[]>>({ url: `/emoticon/mall/list/${page}`, method: 'get' })

export const emoticonItems = (emoticonId: Id) =>
  request<ApiResponse<Record<string, unknown>[]>>({ url: `/emoticon/item/list/${emoticonId}`, method: 'get' })

export const subscribeEmoticon = (emoticonId: Id) => request<ApiResponse<null>>({ url: `/emoticon/${emoticonId}`, method: 'post' })
