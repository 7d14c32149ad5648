// The row a finished group call leaves in the call-record table, and how the record pages name it.
import { memberMap, membersFromContent, type Member } from './members'

export type GroupKind = 'groupRtcVoice' | 'groupRtcVideo'

/** Why a group window closed; a call that never had a duration keeps it as the record's note. */
export type ClosingReason = '取消通话' | '拒绝通话' | '退出通话' | '挂断电话' | '已经在其他设备接听'

export const CONNECTED_TEXT = '已接通'

export interface GroupCallRow {
  sender: number
  receiver: number
  memberList: string
  video: 0 | 1
  audio: 0 | 1
  content: string
  callTime: string
  action: '912' | '913'
  unread: 0 | 1
  format: 0
  extra: string
  createTime: number
}

export interface GroupRecordInput {
  initiatorId: number
  members: readonly Member[]
  kind: GroupKind
  reason: ClosingReason
  /** The duration counter's text ('' when media never flowed or before its first tick). */
  rtcTime: string
  tag: string
  now: number
}

export function groupCallRecord(input: GroupRecordInput): GroupCallRow {
  const answered = input.rtcTime !== ''
  const video = input.kind === 'groupRtcVideo'
  return {
    sender: input.initiatorId,
    receiver: input.initiatorId,
    memberList: JSON.stringify(memberMap(input.members)),
    video: video ? 1 : 0,
    audio: video ? 0 : 1,
    content: answered ? CONNECTED_TEXT : input.reason,
    callTime: answered ? input.rtcTime : '',
    action: answered ? '912' : '913',
    unread: answered ? 0 : 1,
    format: 0,
    extra: input.tag,
    createTime: input.now,
  }
}

/** A stored row's members, in the order the record pages list them. */
export function recordMembers(row: { memberList?: unknown }): Member[] {
  return membersFromContent(row.memberList)
}

/** "张三发起了语音通话": the initiator's name in the record's member list. */
export function recordTitle(row: { sender?: unknown; memberList?: unknown; audio?: unknown }): string {
  const starter = recordMembers(row).find((m) => m.uid === Number(row.sender))
  return `${starter?.name ?? ''}发起了${Number(row.audio) === 1 ? '语音' : '视频'}通话`
}

/** " (3人)张三,李四,王五": the member count and every name. */
export function recordSubtitle(row: { memberList?: unknown }): string {
  const members = recordMembers(row)
  return ` (${members.length}人)${members.map((m) => m.name).join(',')}`
}
