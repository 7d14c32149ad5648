import 'fake-indexeddb/auto'
import { describe, expect, it } from 'vitest'
import { MessageService, type PageResult } from '@/db'
import { store } from '@/shell/store'
import { record, signedIn } from '../conversations.testing'
import { ChatPage, type ScrollTarget } from './chatPage'
import { initialChatState } from './chatState'
import { cursorOf, GetMessageList } from './messagePage'

const PEER = 7
const OTHER = 8

/** `count` read records with the peer, ids 1…count, alternating direction, plus one record of another conversation between each. */
async function conversation(me: number, count: number) {
  const rows = []
  for (let i = 1; i <= count; i++) {
    const mine = i % 2 === 0
    rows.push(
      record({
        id: i,
        messageId: 1000 + i,
        type: 'chat',
        action: '0',
        sender: mine ? me : PEER,
        receiver: mine ? PEER : me,
        timestamp: i,
        unread: 0,
      }),
    )
    rows.push(
      record({ id: 10_000 + i, messageId: 5000 + i, type: 'chat', action: '0', sender: OTHER, receiver: me, timestamp: i, unread: 0 }),
    )
  }
  await MessageService.insert(rows)
}

const ids = (rows: { id?: unknown }[]) => rows.map((r) => r.id)
const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i)

describe('local pages of a conversation', () => {
  it('45 records come in pages of 20, 20 and 5 from the oldest record shown; countPage is 3', async () => {
    const { me } = await signedIn()
    await conversation(me, 45)
    const oldest = (page: PageResult) => cursorOf(page.data[page.data.length - 1])
    const first = await GetMessageList(PEER, '0', me)
    const second = await GetMessageList(PEER, '0', me, oldest(first))
    const third = await GetMessageList(PEER, '0', me, oldest(second))
    expect([ids(first.data), ids(second.data), ids(third.data)]).toEqual([
      range(26, 45).reverse(),
      range(6, 25).reverse(),
      range(1, 5).reverse(),
    ])
    expect([first.page.countPage, second.page.countPage, third.page.countPage]).toEqual([3, 3, 3])
    expect(first.page.count).toBe(45)
    expect((await GetMessageList(PEER, '0', me, oldest(third))).data).toEqual([])
  })

  it('a jump to id 100 loads every record from id 91 on, newest first', async () => {
    const { me } = await signedIn()
    await conversation(me, 120)
    const page = await GetMessageList(PEER, '0', me, undefined, 100)
    expect(ids(page.data)).toEqual(range(91, 120).reverse())
  })

  it('a keyword keeps only the records whose stored content holds it', async () => {
    const { me } = await signedIn()
    await MessageService.insert([
      record({ id: 1, type: 'chat', action: '0', sender: PEER, receiver: me, content: '明天开会', timestamp: 1 }),
      record({ id: 2, type: 'chat', action: '0', sender: me, receiver: PEER, content: '好的', timestamp: 2 }),
      record({ id: 3, type: 'chat', action: '0', sender: me, receiver: PEER, content: '会议室改了', timestamp: 3 }),
    ])
    expect(ids((await GetMessageList(PEER, '0', me, undefined, undefined, '会')).data)).toEqual([3, 1])
  })

  it('the chat page opened by a jump shows the records from showId − 10 on and is placed on the record', async () => {
    const { me } = await signedIn()
    await conversation(me, 120)
    store.commit('user/SET_SHOWID', '100')
    const scrolls: ScrollTarget[] = []
    const page = new ChatPage(initialChatState(String(PEER), '0'), { displayed: () => true, scroll: (t) => scrolls.push(t) })
    await page.open()
    expect(ids(page.state.messageList)).toEqual(range(91, 120))
    expect(scrolls).toEqual([{ to: 'record', id: 100 }])
    expect(store.state.user.showId).toBe('')

    // The next opening is an ordinary one: the newest 20, scrolled to the end.
    await page.open()
    expect(ids(page.state.messageList)).toEqual(range(101, 120))
    expect(scrolls.at(-1)).toEqual({ to: 'end' })
  })
})
