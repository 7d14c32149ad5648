// Moment notices, "500"–"599": each is stored as a record; some change the cached moments too.
import { CommentService } from '@/db'
import { getComment, getMoment } from '@/net/api/moments'
import type { MomentMessage } from '@/push/moment'
import { registerEventStep } from '@/push/handlers'
import { bus } from '@/shell/bus'
import type { MomentComment } from './comments'
import { forgetMoment, storeMoments, type FeedMoment } from './feed'
import { storeRecord, type MomentRecord } from './records'

export interface MomentUpdate {
  message: MomentComment | MomentRecord
  action: '502' | '503'
}

declare module '@/shell/bus' {
  interface BusEvents {
    /** A comment arrived ("502", with the comment) or was deleted ("503", with the notice). */
    updateMoment: MomentUpdate
    /** The notices changed; `type` "del" when a comment was deleted. */
    updateMomentNumber: { message?: MomentRecord; type?: 'del' }
    /** The "消息" list was read. */
    deleteMyMonentRecords: void
    deleteMyMonentRecordss: void
  }
}

async function onComment(message: MomentRecord): Promise<void> {
  if (message.isMe !== 1) return void (await storeRecord(message))
  const answer = await getComment(Number(message.content))
  if (Number(answer.code) !== 200 || !answer.data) return
  const comment = answer.data as unknown as MomentComment
  await storeRecord({ ...message, uid: Number(comment.uid) })
  bus.emit('updateMoment', { message: comment, action: '502' })
  bus.emit('updateMomentNumber', { message })
}

async function onPosted(message: MomentRecord): Promise<void> {
  await storeRecord(message)
  const answer = await getMoment(Number(message.sender))
  if (Number(answer.code) === 200 && answer.data) await storeMoments([answer.data as FeedMoment])
  bus.emit('updateMomentNumber', { message })
}

async function onDeleted(message: MomentRecord): Promise<void> {
  await storeRecord(message)
  await forgetMoment(Number(message.sender))
}

async function onCommentRemoved(message: MomentRecord): Promise<void> {
  await storeRecord(message)
  if (message.isMe !== 2) return
  const id = Number(message.content)
  const replies = await CommentService.getTotals({ parentId: id })
  if (replies) await CommentService.editData(id, { deleted: 1 })
  else await CommentService.delDataById(id)
  bus.emit('updateMoment', { message, action: '503' })
  bus.emit('updateMomentNumber', { message, type: 'del' })
}

const STEPS: Record<string, (message: MomentRecord) => Promise<void>> = {
  '500': onPosted,
  '501': onDeleted,
  '502': onComment,
  '503': onCommentRemoved,
}

const MOMENT_ACTIONS = Array.from({ length: 100 }, (_, i) => String(500 + i))

export function registerMomentSteps(): () => void {
  return registerEventStep(MOMENT_ACTIONS, (message) => {
    const record = message as MomentMessage
    return (STEPS[record.action] ?? storeRecord)(record)
  })
}
