// What a member does to a group. Local changes follow the service: a refused request changes nothing here.
import { conversationWhere, deleteReply, pinConversation, setGroupDisturb } from '@/messaging/conversations'
import { Action, currentViewer } from '@/messaging/model'
import { MessageService, updateReply } from '@/db'
import * as api from '@/net/api/groups'
import type { ApiResponse } from '@/net/types'
import { bus } from '@/shell/bus'
import { toast } from '@/shell/feedback'
import { openLoadingLayer } from '@/shell/loadingLayer'
import { navigate } from '@/shell/navigation'
import { attachToEntry, editGroupEntry, groupEntry, pointEntryAt, storeOwnNotice } from './notices'
import {
  deleteMembers,
  fetchGroup,
  groupRow,
  memberRow,
  putMembers,
  setGroupFields,
  setMemberAlias,
  setOwner,
  usersAsMembers,
} from './records'
import { CREATED_TEXT, EMPTY_PICK, newGroupName, noticeText, ownerText, ownRenameText } from './texts'

export interface Picked {
  id: number
  name: string
}

const me = () => currentViewer().id

/** True when the service took the request; otherwise its reason is shown. */
function accepted(answer: ApiResponse<unknown>, fallback: string): boolean {
  if (answer.code === 200) return true
  toast('error', answer.message || fallback)
  return false
}

function groupChanged(id: number): void {
  bus.emit('refreshGroupMember', { id })
  bus.emit('refreshGroupInfo', { id })
}

/** Opens the group's chat. */
export async function openGroupChat(id: number): Promise<void> {
  await navigate(`/chat/group-chat?id=${id}&action=${Action.group}`)
}

/** "创建群聊": returns the new group's id, or null when nothing was created. */
export async function createGroup(picked: readonly Picked[]): Promise<number | null> {
  if (picked.length === 0) {
    toast('error', EMPTY_PICK)
    return null
  }
  const name = newGroupName(
    picked.map((p) => p.name),
    currentViewer().name,
  )
  const mask = openLoadingLayer('创建中')
  try {
    const answer = await api.createGroup(
      name,
      picked.map((p) => p.id),
    )
    if (!accepted(answer, '创建群组失败')) return null
    const id = Number(answer.data)
    await fetchGroup(id)
    const notice = await storeOwnNotice(id, Action.groupJoined, CREATED_TEXT)
    await attachToEntry(id, Action.groupJoined, notice, me(), 0)
    await updateReply()
    groupChanged(id)
    return id
  } finally {
    mask.close()
  }
}

/** "+": anyone in the group invites; true when the service took it. */
export async function inviteMembers(groupId: number, picked: readonly Picked[]): Promise<boolean> {
  if (picked.length === 0) {
    toast('error', EMPTY_PICK)
    return false
  }
  const ids = picked.map((p) => p.id)
  if (!accepted(await api.inviteMembers(groupId, ids), '邀请失败')) return false
  const stored = await usersAsMembers(ids)
  await putMembers(
    groupId,
    stored.map((m, i) => ({ uid: m.uid, name: m.name || picked[i]!.name })),
  )
  await fetchGroup(groupId)
  await updateReply()
  groupChanged(groupId)
  return true
}

/** The minus tile (owner): true when the members were removed. */
export async function removeMembers(groupId: number, picked: readonly Picked[]): Promise<boolean> {
  if (picked.length === 0) {
    toast('error', EMPTY_PICK)
    return false
  }
  const ids = picked.map((p) => p.id)
  if (!accepted(await api.removeMembers(groupId, ids), '移除失败')) return false
  await deleteMembers(groupId, ids)
  await updateReply()
  await fetchGroup(groupId)
  groupChanged(groupId)
  return true
}

/** Leaving and dissolving leave nothing of the group on this device but its row, marked removed. */
export async function forgetGroup(groupId: number): Promise<void> {
  await setGroupFields(groupId, { remove: 1 })
  await deleteReply(groupId, Action.group)
  await MessageService.delDataByIds(conversationWhere(groupId, Action.group, me()))
  await updateReply()
  groupChanged(groupId)
}

/** "删除并退出" (members): true when left. */
export async function leaveGroup(groupId: number): Promise<boolean> {
  if (!accepted(await api.quitGroup(groupId), '退出群聊失败')) return false
  await forgetGroup(groupId)
  return true
}

/** "解散群组" (owner): true when dissolved. */
export async function dissolveGroup(groupId: number): Promise<boolean> {
  const answer = await api.deleteGroup(groupId)
  if (answer.code !== 200) {
    toast('error', '群组不存在')
    return false
  }
  await forgetGroup(groupId)
  return true
}

/** "群名称" (owner): true when renamed or unchanged; false keeps the layer open. */
export async function renameGroup(groupId: number, input: string): Promise<boolean> {
  const name = input.trim()
  if (!name) {
    toast('error', '名称不能为空')
    return false
  }
  const group = await groupRow(groupId)
  if (group && String(group.name) === name) return true
  if (!accepted(await api.renameGroup(groupId, name), '修改群名称失败')) return false
  await setGroupFields(groupId, { name })
  if (await groupEntry(groupId)) {
    const notice = await storeOwnNotice(groupId, Action.groupRenamed, ownRenameText(currentViewer().name, name))
    await pointEntryAt(groupId, notice)
    await editGroupEntry(groupId, { name })
    bus.emit('updateReply', { chatid: groupId })
    await updateReply()
  }
  groupChanged(groupId)
  return true
}

/** "群公告" (owner): true when posted or unchanged. */
export async function editGroupNotice(groupId: number, text: string): Promise<boolean> {
  const group = await groupRow(groupId)
  if (group && String(group.notice ?? '') === text) return true
  if (!accepted(await api.addGroupNotice(groupId, text), '发布群公告失败')) return false
  await setGroupFields(groupId, { notice: text })
  if (await groupEntry(groupId)) {
    const notice = await storeOwnNotice(groupId, '305', noticeText(text))
    await pointEntryAt(groupId, notice)
    await editGroupEntry(groupId, { notice: text })
    await updateReply()
  }
  groupChanged(groupId)
  return true
}

/** "我的群昵称": an empty input sends my name; stored only when the service took it. */
export async function setNickname(groupId: number, input: string): Promise<boolean> {
  const own = await memberRow(groupId, me())
  const current = String(own?.alias ?? '')
  if (input !== '' && input === current) return true
  const alias = input || currentViewer().name
  if (!accepted(await api.setMemberAlias(groupId, alias), '设置群昵称失败')) return false
  await setMemberAlias(groupId, me(), input)
  groupChanged(groupId)
  return true
}

/** "转让群" (owner): true when the group changed hands. */
export async function transferGroup(groupId: number, member: Picked): Promise<boolean> {
  if (!accepted(await api.transferGroup(groupId, member.id), '转让失败')) return false
  await setOwner(groupId, member.id)
  const notice = await storeOwnNotice(groupId, Action.ownerChanged, ownerText(member.name))
  await pointEntryAt(groupId, notice)
  await updateReply()
  groupChanged(groupId)
  return true
}

/** "全员禁言" (owner): true when the switch took. */
export async function setMuteAll(groupId: number, on: boolean): Promise<boolean> {
  const answer = on ? await api.blockGroup(groupId) : await api.unblockGroup(groupId)
  if (!accepted(answer, '设置全员禁言失败')) return false
  const state = on ? 1 : 0
  await setGroupFields(groupId, { state })
  await editGroupEntry(groupId, { state })
  bus.emit('updateReply', { chatid: groupId })
  await updateReply()
  groupChanged(groupId)
  return true
}

export async function setGroupSilenced(groupId: number, on: boolean): Promise<void> {
  await setGroupDisturb(groupId, on)
  groupChanged(groupId)
}

export function setGroupPinned(groupId: number, on: boolean): Promise<void> {
  return pinConversation(groupId, 'group', on)
}

/** "发消息": the group's conversation exists before its chat shows. */
export async function chatInGroup(groupId: number): Promise<void> {
  if (!(await groupEntry(groupId))) {
    const mask = openLoadingLayer('')
    try {
      const now = Date.now()
      await attachToEntry(groupId, Action.group, { messageId: -1, timestamp: now }, me(), 0)
      await updateReply()
    } finally {
      mask.close()
    }
  }
  await openGroupChat(groupId)
}
