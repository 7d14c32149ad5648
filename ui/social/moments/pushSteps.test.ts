import 'fake-indexeddb/auto'
import { describe, expect, it } from 'vitest'
import { CommentService, MomentRecordService, MomentService } from '@/db'
import type { PushMessage } from '@/net/push/frame'
import { handleEvent } from '@/push/handlers'
import { markMoment } from '@/push/moment'
import { bus } from '@/shell/bus'
import { slots } from '@/shell/slots'
import { signedInWith } from '@/social/contacts/contacts.testing'
import { installMoments } from './install'

installMoments()

const MOMENT = 41
const AUTHOR = 3

/** A push as the dispatcher hands it on: marked for the signed-in user. */
function push(me: number, action: string, fields: Partial<PushMessage> = {}) {
  const message = {
    id: 700 + Number(action),
    action,
    content: '',
    sender: String(MOMENT),
    receiver: String(me),
    extra: '',
    title: '',
    format: '',
    timestamp: 1000,
    ...fields,
  }
  return markMoment(message, String(me))
}

const settled = () => new Promise((r) => setTimeout(r, 20))

describe('moment notices', () => {
  it('a comment on my moment is stored with its author and counted on the menu entry', async () => {
    const { me } = await signedInWith({
      'GET /comment/90': { code: 200, data: { id: 90, momentId: MOMENT, uid: 2, type: 0, content: '好看' } },
    })
    const updates: unknown[] = []
    bus.on('updateMoment', (u) => updates.push(u))
    await handleEvent(push(me, '502', { content: '90', extra: String(me) }))
    await settled()
    expect(await MomentRecordService.getTable()).toMatchObject([{ action: '502', uid: 2, isMe: 1, unread: 1, sender: String(MOMENT) }])
    expect(updates).toMatchObject([{ action: '502', message: { id: 90, content: '好看' } }])
    expect(slots.fzoneBadge).toEqual({ count: 1, dot: false })
    bus.all.delete('updateMoment')
  })

  it('a comment that cannot be fetched changes nothing, and the next notice is still handled', async () => {
    const { me } = await signedInWith({
      'GET /comment/91': { code: 404, message: '评论不存在或已删除' },
      [`GET /moment/${MOMENT}`]: {
        code: 200,
        data: {
          id: MOMENT,
          uid: AUTHOR,
          type: 3,
          text: '新动态',
          createTime: 5,
          commentList: [{ id: 7, momentId: MOMENT, uid: 2, type: 2 }],
        },
      },
    })
    await handleEvent(push(me, '502', { content: '91', extra: String(me) }))
    await handleEvent(push(me, '500', { extra: String(AUTHOR) }))
    await settled()
    expect(await MomentRecordService.getTable()).toMatchObject([{ action: '500', isMe: 0 }])
    expect(await MomentService.getTable()).toMatchObject([{ id: MOMENT, text: '新动态' }])
    expect(await CommentService.getTable()).toMatchObject([{ id: 7, deleted: 0 }])
    expect(slots.fzoneBadge).toEqual({ count: 0, dot: true })
  })

  it('a deleted moment leaves the cache', async () => {
    const { me } = await signedInWith()
    await MomentService.insert([{ id: MOMENT, uid: AUTHOR, type: 3, text: 'x', createTime: 1 }])
    await handleEvent(push(me, '501', { extra: String(AUTHOR) }))
    expect(await MomentService.getTotals()).toBe(0)
  })

  it.each([
    ['with replies stays as a placeholder', true, [{ id: 90, deleted: 1 }, { id: 92 }]],
    ['without replies goes', false, []],
  ])('a deleted comment %s, and its notice is forgotten', async (_, replied, left) => {
    const { me } = await signedInWith()
    await CommentService.insert([
      { id: 90, momentId: MOMENT, uid: me, type: 0, content: 'a', deleted: 0, parentId: 0 },
      ...(replied ? [{ id: 92, momentId: MOMENT, uid: 2, type: 1, content: 'b', deleted: 0, parentId: 90 }] : []),
    ])
    await MomentRecordService.insert([
      {
        id: 5,
        action: '502',
        content: '90',
        sender: String(MOMENT),
        receiver: '',
        format: '',
        isMe: 1,
        unread: 1,
        extra: String(me),
        title: '',
        timestamp: 1,
      },
    ])
    await handleEvent(push(me, '503', { content: '90', extra: String(AUTHOR), title: String(me) }))
    await settled()
    expect(await CommentService.getTable()).toMatchObject(left)
    expect((await MomentRecordService.getTable()).map((r) => r.action)).toEqual(['503'])
    expect(slots.fzoneBadge).toEqual({ count: 0, dot: true })
  })
})
