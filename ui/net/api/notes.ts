import { request } from '../request'
import type { ApiResponse, Id } from '../types'

export const noteList = () => request<ApiResponse<Record<string, unknown>[]>>({ url: '/note/list', method: 'get' })

// `extra` is JSON text {subtitle: sender name}.
export const copyToNotes = (note: { format: number; content: string; extra: string }) =>
  request<ApiResponse<null>>({ url: '/note/copy', method: 'post', data: note })

export const deleteNote = (id: Id) => request<ApiResponse<null>>({ url: `/note/${id}`, method: 'delete' })
