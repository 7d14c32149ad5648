// Forwarding a record: groups in one request, then friends in another; copies are stored from the answer only.
import { updateReply, type Row } from '@/db'
import { isReply } from '@/messaging/conversations'
import { guid, insertFile, insertMessage, updateMessageId } from '@/messaging/model'
import { forwardMessage } from '@/net/api/messages'
import { bus } from '@/shell/bus'
import { toast } from '@/shell/feedback'
import { openLoadingLayer } from '@/shell/loadingLayer'
import type { PickedItem, PickedType } from '../picker'
import type { Author } from '@/messaging/outgoing'
import { buildForward, matchAnswer, type ForwardCopy } from './copies'

export const FORWARD_PROGRESS = '消息处理中'

const REQUEST_ORDER: readonly PickedType[] = ['group', 'chat']

async function storeCopy(copy: ForwardCopy, mid: string | number, timestamp: number, me: Author): Promise<number | null> {
  const appendixId = copy.appendixUrl === null ? -1 : ((await insertFile({ content: copy.appendixUrl, uuid: guid() })) ?? -1)
  // Stored with the service's time at once, so no reader sees the copy under the local time.
  const localId = await insertMessage({ ...copy.record, messageId: Number(mid), loading: 0, appendixId, timestamp, createtime: timestamp })
  // Already stored: the same service id came in by another path.
  if (localId === null) return null
  await updateMessageId(mid, localId, timestamp)
  await isReply({ ...copy.raw, id: mid, timestamp, createTime: timestamp }, copy.peer, me.id)
  return localId
}

/** One request; returns how many copies were stored. A refusal or transport failure stores nothing. */
export async function forwardOnce(record: Row, targets: readonly PickedItem[], me: Author, now = Date.now()): Promise<number> {
  const { body, copies } = await buildForward(record, targets, me, now)
  if (copies.length === 0) return 0
  let answer
  try {
    answer = await forwardMessage({ ...body, uuid: guid() })
  } catch (cause) {
    // The REST client has shown the error already.
    console.error('消息转发失败', cause)
    return 0
  }
  if (Number(answer.code) !== 200) {
    toast('error', String(answer.message ?? '消息转发失败'))
    return 0
  }
  const stored: { localId: number; chatid: number }[] = []
  for (const { copy, result } of matchAnswer(copies, Array.isArray(answer.data) ? answer.data : [])) {
    const localId = await storeCopy(copy, result.mid, Number(result.timestamp), me)
    if (localId !== null) stored.push({ localId, chatid: copy.peer })
  }
  if (stored.length === 0) return 0
  await updateReply()
  // The chat page refreshes the record when it shows that conversation.
  for (const { localId, chatid } of stored) bus.emit('updateMessageList', { id: localId, chatid })
  return stored.length
}

/** Forwards `record` to the chosen friends and groups under the progress layer. */
export async function forwardRecord(record: Row, targets: readonly PickedItem[], me: Author): Promise<number> {
  const layer = openLoadingLayer(FORWARD_PROGRESS)
  try {
    let stored = 0
    for (const type of REQUEST_ORDER) {
      const chosen = targets.filter((t) => t.type === type)
      if (chosen.length > 0) stored += await forwardOnce(record, chosen, me)
    }
    return stored
  } finally {
    layer.close()
  }
}
