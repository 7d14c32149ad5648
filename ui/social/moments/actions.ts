// What a card's buttons do: praise, comment, reply and delete, each kept in the local cache as the service answers.
import { CommentService, MomentService } from '@/db'
import { deleteComment, deleteMoment, postComment, praiseMoment } from '@/net/api/moments'
import { toast } from '@/shell/feedback'
import { commentText, EMPTY_COMMENT, PRAISE, praiseBy, withoutComment, type MomentComment } from './comments'
import type { FeedMoment } from './feed'
import { forgetCommentNotice } from './records'

const succeeded = (answer: { code: unknown }) => Number(answer.code) === 200

function refused(answer: { code: unknown; message?: string }): boolean {
  if (succeeded(answer)) return false
  if (answer.message) toast('error', answer.message)
  return true
}

/** Praises, or withdraws my praise; the card's list as it is afterwards. */
export async function togglePraise(moment: FeedMoment, me: number): Promise<MomentComment[]> {
  const mine = praiseBy(moment.commentList, me)
  if (mine) {
    await CommentService.delDataById(mine.id)
    if (refused(await deleteComment(mine.id))) return moment.commentList
    return moment.commentList.filter((c) => c.id !== mine.id)
  }
  const answer = await praiseMoment(moment.id)
  if (refused(answer)) return moment.commentList
  const praise: MomentComment = {
    id: Number(answer.data),
    momentId: moment.id,
    type: PRAISE,
    uid: me,
    deleted: 0,
    createTime: answer.timestamp ?? Date.now(),
  }
  await CommentService.insert([{ ...praise, content: '', parentId: 0 }])
  return [...moment.commentList, praise]
}

/** Sends a comment, or a reply to `parent`; null when refused. */
export async function sendComment(moment: FeedMoment, me: number, typed: string, parent?: MomentComment): Promise<MomentComment | null> {
  const content = commentText(typed)
  if (!content) {
    toast('error', EMPTY_COMMENT)
    return null
  }
  const answer = await postComment(
    parent ? { content, momentId: moment.id, parentId: parent.id, type: 1 } : { content, momentId: moment.id, type: 0, uid: me },
  )
  if (refused(answer)) return null
  const comment: MomentComment = {
    id: Number(answer.data),
    content,
    momentId: moment.id,
    parentId: parent?.id ?? 0,
    type: parent ? 1 : 0,
    uid: me,
    deleted: 0,
    createTime: answer.timestamp ?? Date.now(),
  }
  await CommentService.insert([{ ...comment }])
  return comment
}

/** Deletes a comment; the card's list afterwards (a comment with replies stays as a placeholder). */
export async function removeComment(moment: FeedMoment, comment: MomentComment): Promise<MomentComment[]> {
  if (refused(await deleteComment(comment.id))) return moment.commentList
  const after = withoutComment(moment.commentList, comment.id)
  if (after.kept) await CommentService.editData(comment.id, { deleted: 1 })
  else await CommentService.delDataById(comment.id)
  await forgetCommentNotice(comment.id)
  return after.list
}

export async function removeMoment(moment: FeedMoment): Promise<boolean> {
  const answer = await deleteMoment(moment.id)
  if (refused(answer)) return false
  toast('success', '删除成功!')
  await MomentService.delDataById(moment.id)
  await CommentService.delDataByIds({ momentId: moment.id })
  return true
}
