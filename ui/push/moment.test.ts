import { describe, expect, it } from 'vitest'
import type { PushMessage } from '@/net/push/frame'
import { markMoment } from './moment'

function moment(action: string, fields: Partial<PushMessage> = {}): PushMessage {
  return { id: 1, action, content: '', sender: '20', receiver: '12', extra: '', title: '', format: '', timestamp: 5, ...fields }
}

describe('markMoment', () => {
  it.each([
    ['502 with my id as title', moment('502', { title: '12' }), 1],
    ['502 with my id as extra', moment('502', { extra: '12' }), 1],
    ['503 with my id as extra', moment('503', { extra: '12' }), 2],
    ['500 with my id as title', moment('500', { title: '12' }), 2],
    ['502 about someone else', moment('502', { extra: '13', title: '14' }), 0],
    ['500 with empty extra and title', moment('500'), 0],
  ])('%s → isMe %d', (_, message, isMe) => {
    expect(markMoment(message, '12')).toMatchObject({ unread: 1, isMe })
  })

  it('fills missing texts and keeps the rest', () => {
    const missing = { ...moment('501'), content: undefined, title: undefined, extra: undefined } as unknown as PushMessage
    expect(markMoment(missing, '12')).toEqual({ ...moment('501'), unread: 1, isMe: 0 })
  })

  it('does not treat empty fields as mine when no user is known', () => {
    expect(markMoment(moment('502'), '').isMe).toBe(0)
  })
})
