// Opening a conversation from a contact: an entry exists (badge 0) before the chat page shows.
import { updateReply } from '@/db'
import { navigate } from '@/shell/navigation'
import { me } from './current'
import { Action } from './modelParts'
import { isReply } from './replys'

/** The record passed to `isReply`; it is never stored, so the entry previews "说点什么吧". */
export function contactOpeningRecord(friendId: number, uid: number, now = Date.now()) {
  return {
    action: Action.chat,
    sender: uid,
    receiver: friendId,
    type: 'chat',
    unread: 0,
    isLocal: 1,
    messageId: -1,
    id: -1,
    content: '',
    timestamp: now,
    createtime: now,
  }
}

export async function openConversationWith(friendId: number): Promise<void> {
  const uid = me()
  await isReply(contactOpeningRecord(friendId, uid), friendId, uid)
  await updateReply()
  await navigate(`/chat/group-chat?id=${friendId}&action=${Action.chat}`)
}
