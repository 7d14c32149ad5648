// Message rows in the local database.
import { ChatappendixService, MessageService, ownUserId, type Row } from '@/db'
import { chatType } from './chatType'
import type { MessageRecord } from './types'

export const RECALL_TEXT = '撤回了一条消息'

/** Stores one record; null when nothing was stored (a `messageId` already stored is a duplicate). */
export async function insertMessage(record: MessageRecord): Promise<number | null> {
  const [stored] = await MessageService.insert([record])
  return stored ? (stored.id as number) : null
}

/** Stores the local preview of an own picture or video; null when nothing was stored. */
export async function insertFile(appendix: { content: string; uuid: string }): Promise<number | null> {
  const [stored] = await ChatappendixService.insert([{ content: appendix.content, uuid: appendix.uuid }])
  return stored ? (stored.id as number) : null
}

/**
 * The first record whose local id or `messageId` is `id`, joined with its appendix as the chat
 * page's own reads are: a re-read own picture keeps showing its local preview until it is uploaded.
 */
export async function getMsg(id: number | string): Promise<MessageRecord | undefined> {
  const key = Number(id)
  const [record] = await MessageService.getTable({ id: key, or: { messageId: key } })
  if (!record) return undefined
  const [joined] = await MessageService.getListWithMsg({ id: record.id as number })
  return (joined ?? record) as MessageRecord
}

/**
 * The record a message cites: `title.qt` holds a `messageId`, so that match
 * wins over a local id that happens to be the same number.
 */
export async function getCited(qt: number | string): Promise<MessageRecord | undefined> {
  const key = Number(qt)
  const [record] = await MessageService.getTable({ messageId: key })
  return (record ?? (await MessageService.getTable({ id: key }))[0]) as MessageRecord | undefined
}

/** Writes the service's id and time over an own record's local ones (callers use `updateMessageId`). */
export async function storeServerId(serverId: number | string, localId: number, time: number, loading = 0, fail = 0): Promise<void> {
  await MessageService.editData(localId, { messageId: Number(serverId), loading, fail, timestamp: time, createtime: time })
}

export async function updateMessageState(localId: number, loading = 0, fail = 0): Promise<void> {
  await MessageService.editData(localId, { loading, fail })
}

/** Turns every record with this `messageId` into a recall note, keeping the old content and format. */
export async function updateRecall(
  messageId: number | string,
  action: string,
  previous?: Pick<MessageRecord, 'content' | 'format'>,
): Promise<void> {
  const id = Number(messageId)
  const old = previous ?? (await MessageService.getTable({ messageId: id }))[0]
  if (!old) return
  const changes: Row = { action, backMsg: old.content, backFormat: Number(old.format), format: 0, content: RECALL_TEXT }
  await MessageService.editDatas({ messageId: id }, changes)
}

export async function deleteMessageId(localId: number): Promise<void> {
  await MessageService.delDataById(localId)
}

/** Deletes every record of a conversation: its type, both ends among me and the peer. */
export async function deleteMessage(peerId: number | string, action: number | string): Promise<void> {
  const ends = [ownUserId(), Number(peerId)]
  await MessageService.delDataByIds({ type: chatType({ action }), sender: { in: ends }, receiver: { in: ends } })
}
