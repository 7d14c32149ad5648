import { describe, expect, it } from 'vitest'
import { commentHtml, commentText, praiseBy, praisesOf, shownComments, withoutComment, type MomentComment } from './comments'

const c = (id: number, over: Partial<MomentComment> = {}): MomentComment => ({ id, momentId: 1, uid: 2, type: 0, ...over })

describe('a moment card', () => {
  const list = [c(1), c(2, { type: 2, uid: 7 }), c(3, { type: 1, parentId: 1 }), c(4, { deleted: 1 })]
  it('lists praises apart from the comments, without placeholders', () => {
    expect(praisesOf(list).map((x) => x.id)).toEqual([2])
    expect(shownComments(list).map((x) => x.id)).toEqual([1, 3])
    expect(praiseBy(list, 7)?.id).toBe(2)
    expect(praiseBy(list, 2)).toBeUndefined()
  })
  it.each([
    ['a comment with a reply stays as a placeholder', 1, true, [1, 2, 3, 4]],
    ['a reply goes', 3, false, [1, 2, 4]],
    ['a praise goes', 2, false, [1, 3, 4]],
  ])('%s', (_, id, kept, ids) => {
    const after = withoutComment(list, id)
    expect(after.kept).toBe(kept)
    expect(after.list.map((x) => x.id)).toEqual(ids)
    if (kept) expect(shownComments(after.list).map((x) => x.id)).toEqual([3])
  })
})

describe('comment text', () => {
  it('keeps typed lines and drops blank ones', () => {
    expect(commentText('a\n\n  \nb\n')).toBe('a\nb')
  })
  it('shows lines as breaks and no markup of its own', () => {
    expect(commentHtml('a\n<img src=x onerror=alert(1)>')).toBe('a<br>&lt;img src=x onerror=alert(1)&gt;')
  })
})
