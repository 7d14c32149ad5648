import { request } from '../request'
import type { ApiResponse, Group, Id } from '../types'

export const createGroup = (name: string, idList: Id[]) =>
  request<ApiResponse<Id>>({ url: '/group', method: 'post', data: { name, idList } })

export const getGroup = (id: Id) => request<ApiResponse<Group>>({ url: `/group/${id}`, method: 'get' })

export const deleteGroup = (id: Id) => request<ApiResponse<null>>({ url: `/group/${id}`, method: 'delete' })

export const renameGroup = (id: Id, name: string) =>
  request<ApiResponse<null>>({ url: `/group/${id}/name`, method: 'patch', params: { name } })

export const addGroupNotice = (groupId: Id, text: string) =>
  request<ApiResponse<null>>({ url: '/group/notice/add', method: 'post', data: { text, groupId } })

export const inviteMembers = (groupId: Id, idList: Id[]) =>
  request<ApiResponse<null>>({ url: '/group/invite', method: 'post', data: { idList, groupId } })

export const removeMembers = (groupId: Id, idList: Id[]) =>
  request<ApiResponse<null>>({ url: '/group/member/delete', method: 'post', data: { idList, groupId } })

export const quitGroup = (groupId: Id) => request<ApiResponse<null>>({ url: `/group/member/quit/${groupId}`, method: 'delete' })

export const setMemberAlias = (groupId: Id, alias: string) =>
  request<ApiResponse<null>>({ url: '/group/member/alias', method: 'post', data: { alias, groupId } })

export const blockGroup = (id: Id) => request<ApiResponse<null>>({ url: `/group/block/${id}`, method: 'post' })

export const unblockGroup = (id: Id) => request<ApiResponse<null>>({ url: `/group/block/${id}`, method: 'delete' })

export const transferGroup = (groupId: Id, uid: Id) =>
  request<ApiResponse<null>>({ url: `/group/transfer/${groupId}`, method: 'post', params: { uid } })

export interface RobotNotice {
  uuid: string
  messageId: string | number
  content: string
}

// Robots live on third-party webhooks: a plain post without base URL or
// session headers, whose answer nobody reads.
export async function notifyRobot(webhook: string, notice: RobotNotice): Promise<void> {
  try {
    await fetch(webhook, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(notice) })
  } catch (e) {
    console.error('机器人通知失败', webhook, e)
  }
}
