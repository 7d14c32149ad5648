// Which moments a page shows: the timeline (cached locally), my own, or another user's.
import { CommentService, MomentService, type Row } from '@/db'
import { myMoments, othersMoments, timeline, type Moment } from '@/net/api/moments'
import type { ApiResponse, Page } from '@/net/types'
import type { MomentComment } from './comments'

export const PAGE_SIZE = 20

export type FeedMoment = Moment & {
  uid: number
  type: number
  text?: string
  content?: string
  metadata?: string
  createTime?: number
  commentList: MomentComment[]
}

export interface FeedPage {
  ok: boolean
  moments: FeedMoment[]
  page: Page
}

const asFeed = (moments: readonly Row[] | readonly Moment[]) =>
  moments.map((m) => ({ ...m, commentList: Array.isArray(m.commentList) ? m.commentList : [] }) as FeedMoment)

/** Moments and their comments into the local cache. */
export async function storeMoments(moments: readonly FeedMoment[]): Promise<void> {
  if (!moments.length) return
  await MomentService.insert(moments.map(({ commentList: _comments, ...moment }) => moment))
  const comments = moments.flatMap((m) => m.commentList).map((c) => ({ ...c, deleted: c.deleted ? 1 : 0, parentId: c.parentId ?? 0 }))
  if (comments.length) await CommentService.insert(comments)
}

export async function forgetMoment(id: number): Promise<void> {
  await MomentService.delDataById(id)
  await CommentService.delDataByIds({ momentId: id })
}

function fromAnswer(answer: ApiResponse<Moment[]>): FeedPage {
  const ok = Number(answer.code) === 200
  return { ok, moments: ok ? asFeed(answer.data ?? []) : [], page: answer.page ?? {} }
}

/**
 * Page `n` of whose moments: another user's, my own, or (no `owner`) the timeline, whose first
 * page comes from the cache when it holds any and no refresh is asked for.
 */
export async function loadFeed(owner: number | null, me: number, n: number, forced: boolean): Promise<FeedPage> {
  if (owner !== null && owner !== me) return fromAnswer(await othersMoments(owner, n))
  if (owner === me) return fromAnswer(await myMoments(n))
  if (n === 0 && !forced) {
    const cached = await MomentService.getFzList(PAGE_SIZE, 0)
    if (cached.code === 200) return { ok: true, moments: asFeed(cached.data as Row[]), page: { ...cached.page, currentPage: 0 } }
  }
  const page = fromAnswer(await timeline(n))
  if (page.ok && n === 0) await storeMoments(page.moments)
  return page
}

/** More pages follow while the first is shown, or while the last one shown is not the last. */
export const hasMore = (page: Page) => (page.currentPage ?? 0) === 0 || (page.currentPage ?? 0) < (page.countPage ?? 0) - 1
