// The texts groups write: generated names and the notices changes leave in the chat.
import { escapeHtml, spanName } from '@/messaging/model'

export const UNKNOWN_ACTOR = '未知'

/** The acting user named in an event's title, "未知" when it names nobody. */
export function actorOf(title: unknown): string {
  if (typeof title !== 'string' || title === '') return UNKNOWN_ACTOR
  try {
    const parsed = JSON.parse(title) as { name?: unknown }
    return typeof parsed?.name === 'string' && parsed.name !== '' ? parsed.name : UNKNOWN_ACTOR
  } catch {
    return UNKNOWN_ACTOR
  }
}

/** A new group's name: two picked and me "A、B、我"; three or more "A、B、我等". */
export function newGroupName(picked: readonly string[], own: string): string {
  if (picked.length > 2) return `${picked[0]}、${picked[1]}、${own}等`
  return [...picked, own].join('、')
}

export const CREATED_TEXT = '新群组已经创建，开始聊天吧！'

/** A picker confirmed with nobody picked. */
export const EMPTY_PICK = '请现选择成员'

// Every name and text below is escaped: notices are shown as HTML.
export const joinedText = (inviter: string) => `${spanName(inviter)}邀请您加入群聊`
export const removedText = (actor: string) => `${spanName(actor)}将您移出群聊`
export const leftText = (member: string) => `${spanName(member)}退出群聊`
export const dissolvedText = (actor: string) => `${spanName(actor)}解散了群组`
export const renamedText = (actor: string, name: string) => `${escapeHtml(actor)}将群名称修改为${spanName(name)}`
/** My own rename keeps a space before the new name. */
export const ownRenameText = (own: string, name: string) => `${escapeHtml(own)}将群名称修改为 ${spanName(name)}`
export const noticeText = (text: string) => `群公告<br/>${escapeHtml(text)}`
export const ownerText = (owner: string) => `群主身份已经转让给${spanName(owner)}`

/** "311": the first three invitees by name, "...等" after them when there were more. */
export function invitedText(actor: string, names: readonly string[]): string {
  const named = spanName(names.slice(0, 3).join('、'))
  return `${escapeHtml(actor)}邀请${named}${names.length > 3 ? '...等加入群聊' : '加入群聊'}`
}
