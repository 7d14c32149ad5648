// The conversation list's context menu: pin, mark read, delete.
import { updateReply, type Row } from '@/db'
import { navigate } from '@/shell/navigation'
import { markConversationRead } from './markRead'
import { deleteMessage } from './modelParts'
import { deleteReply, pinConversation } from './replys'

export function togglePin(entry: Row): Promise<void> {
  return pinConversation(Number(entry.sender), String(entry.type), Number(entry.top) !== 1)
}

export function markEntryRead(entry: Row): Promise<void> {
  return markConversationRead(Number(entry.sender), String(entry.action), true)
}

/** Deletes the entry and every local record of its conversation. */
export async function deleteConversation(entry: Row): Promise<void> {
  await deleteReply(Number(entry.sender), String(entry.action))
  await deleteMessage(Number(entry.sender), String(entry.action))
  await navigate('/')
  await updateReply()
}
