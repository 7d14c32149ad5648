import 'fake-indexeddb/auto'
import { describe, expect, it, onTestFinished, vi } from 'vitest'
import { closeDatabase, initUserStore, MessageService, registerBadgeTotals, ReplyService, updateReply } from '@/db'
import { store } from '@/shell/store'
import { handleTabBarBadge } from '../totals'
import { record, signedIn, viewing } from '../conversations.testing'
import { ChatPage, type ScrollTarget } from './chatPage'
import { initialChatState } from './chatState'

const PEER = 7

async function conversationOf(me: number, unread: number, read = 0) {
  const rows = []
  for (let i = 1; i <= read + unread; i++) {
    rows.push(
      record({ messageId: 100 + i, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: i, unread: i <= read ? 0 : 1 }),
    )
  }
  await MessageService.insert(rows)
  await ReplyService.insert([
    { sender: PEER, receiver: me, type: 'chat', action: '0', badge: unread, symbols: '[{"extra":1}]', messageId: 100 + read + unread },
  ])
}

function openPage(displayed = true, action = '0') {
  const scrolls: ScrollTarget[] = []
  const page = new ChatPage(initialChatState(String(PEER), action), { displayed: () => displayed, scroll: (t) => scrolls.push(t) })
  return { page, scrolls }
}

describe('opening a conversation', () => {
  it('reads only the loaded page of 20: the receipt names them, the entry keeps 5 and loses its mention', async () => {
    const { me, calls } = await signedIn()
    await conversationOf(me, 25)
    viewing({ id: String(PEER), action: '0' })
    const { page, scrolls } = openPage()
    await page.loadPage(true)
    const list = page.state.messageList.map((r) => r.messageId)
    expect(list).toEqual(Array.from({ length: 20 }, (_, i) => 106 + i))
    expect(page.state.messageList.every((r) => r.unread === 0 && Number(r.ageBegineTime) > 0)).toBe(true)
    expect(scrolls).toEqual([{ to: 'end' }])
    const receipt = calls.find((c) => c.path === '/message/read')
    expect(receipt?.body).toEqual({ uid: PEER, idList: Array.from({ length: 20 }, (_, i) => 125 - i) })
    const [entry] = await ReplyService.getTable()
    expect([entry.badge, entry.symbols]).toEqual([5, '[]'])
    expect(await MessageService.getTotals({ unread: 1 })).toBe(5)

    // Scrolled up to the top: the view keeps its place.
    page.state.chatBottom = false
    await page.loadPage(false)
    expect(page.state.messageList.map((r) => r.messageId).slice(0, 5)).toEqual([101, 102, 103, 104, 105])
    expect(scrolls[1]).toEqual({ to: 'record', id: page.state.messageList[5].id })
  })
})

describe('records stored out of time order', () => {
  it('opening reads exactly the page shown, not every record between its local ids', async () => {
    const { me, calls } = await signedIn()
    // Stored concurrently: the oldest five got local ids among the newest twenty.
    const order = [6, 1, 2, 3, 4, 5, ...Array.from({ length: 19 }, (_, i) => 7 + i)]
    for (const t of order) {
      await MessageService.insert([
        record({ messageId: 100 + t, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: t, unread: 1 }),
      ])
    }
    await ReplyService.insert([{ sender: PEER, receiver: me, type: 'chat', action: '0', badge: 25, messageId: 125 }])
    viewing({ id: String(PEER), action: '0' })
    const { page } = openPage()
    await page.loadPage(true)
    const stillUnread = (await MessageService.getTable({ unread: 1 })).map((r) => r.messageId).sort()
    expect(stillUnread).toEqual([101, 102, 103, 104, 105])
    expect((calls.find((c) => c.path === '/message/read')?.body as { idList: number[] }).idList).toHaveLength(20)
    const [entry] = await ReplyService.getTable()
    expect(entry.badge).toBe(5)
  })
})

describe('live updates of the open conversation', () => {
  it('a record that arrives is appended and read at once with a single receipt', async () => {
    const { me, calls } = await signedIn()
    await conversationOf(me, 0, 2)
    const { page } = openPage()
    await page.loadPage(true)
    const [stored] = await MessageService.insert([
      record({ messageId: 200, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: 9 }),
    ])
    await page.onMessageListUpdate({ id: stored.id as number, chatid: PEER })
    expect(page.state.messageList.at(-1)).toMatchObject({ messageId: 200, unread: 0 })
    expect((await MessageService.getTable({ messageId: 200 }))[0].unread).toBe(0)
    expect(calls.filter((c) => c.path === '/message/read').at(-1)?.body).toEqual({ uid: PEER, idList: [200] })
  })

  it('a record announced after newer ones is placed by its time, not appended', async () => {
    const { me } = await signedIn()
    await conversationOf(me, 0, 3)
    const { page } = openPage()
    await page.loadPage(true)
    const [late] = await MessageService.insert([
      record({ messageId: 150, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: 2.5 }),
    ])
    await page.onMessageListUpdate({ id: late.id as number, chatid: PEER })
    expect(page.state.messageList.map((r) => r.messageId)).toEqual([101, 102, 150, 103])
  })

  it('a record announced while the conversation opens is shown once and named in one receipt', async () => {
    const { me, calls } = await signedIn()
    await conversationOf(me, 25)
    viewing({ id: String(PEER), action: '0' })
    const { page } = openPage()
    const [newest] = await MessageService.getTable({ messageId: 125 })
    await Promise.all([page.open(), page.onMessageListUpdate({ id: newest.id as number, chatid: PEER })])
    const shown = page.state.messageList.map((r) => r.messageId)
    expect(shown).toEqual(Array.from({ length: 20 }, (_, i) => 106 + i))
    const receipts = calls.filter((c) => c.path === '/message/read')
    expect(receipts).toHaveLength(1)
    expect((receipts[0].body as { idList: number[] }).idList).toHaveLength(20)
  })

  it('a burst of records is shown in time order, read with one mark and named in one receipt', async () => {
    const { me, calls } = await signedIn()
    await conversationOf(me, 0, 1)
    const { page } = openPage()
    await page.loadPage(true)
    const rows = [12, 10, 11].map((t) =>
      record({ messageId: 400 + t, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: t }),
    )
    const stored = await MessageService.insert(rows)
    await Promise.all(stored.map((r) => page.onMessageListUpdate({ id: r.id as number, chatid: PEER })))
    expect(page.state.messageList.map((r) => r.messageId)).toEqual([101, 410, 411, 412])
    expect(page.state.messageList.every((r) => r.unread === 0)).toBe(true)
    expect(await MessageService.getTotals({ unread: 1 })).toBe(0)
    const receipts = calls.filter((c) => c.path === '/message/read')
    expect(receipts).toHaveLength(1)
    expect((receipts[0].body as { idList: number[] }).idList.sort()).toEqual([410, 411, 412])
  })

  it('at the bottom a long burst leaves the newest records listed; walking back brings the rest, each once', async () => {
    const { me } = await signedIn()
    await conversationOf(me, 0, 3)
    const { page } = openPage()
    await page.loadPage(true)
    const rows = Array.from({ length: 250 }, (_, i) =>
      record({ messageId: 1000 + i, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: 10 + i }),
    )
    const stored = await MessageService.insert(rows)
    await Promise.all(stored.map((r) => page.onMessageListUpdate({ id: r.id as number, chatid: PEER })))
    const listed = () => page.state.messageList.map((r) => Number(r.messageId))
    expect(listed().length).toBeLessThanOrEqual(200)
    expect(listed().at(-1)).toBe(1249)

    page.state.chatBottom = false
    for (let i = 0; i < 20 && listed().length < 253; i++) await page.loadPage(false)
    expect(listed()).toEqual([101, 102, 103, ...Array.from({ length: 250 }, (_, i) => 1000 + i)])
  })

  it('while another page is displayed the record stays unread; a replacement keeps its place unless reset 1', async () => {
    const { me, calls } = await signedIn()
    await conversationOf(me, 0, 3)
    const { page } = openPage(false)
    await page.loadPage(true)
    const [stored] = await MessageService.insert([
      record({ messageId: 300, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: 9 }),
    ])
    await page.onMessageListUpdate({ id: stored.id as number, chatid: PEER })
    expect((await MessageService.getTable({ messageId: 300 }))[0].unread).toBe(1)
    expect(calls.some((c) => c.path === '/message/read')).toBe(false)

    const first = page.state.messageList[0]
    await MessageService.editData(first.id as number, { content: '撤回了一条消息' })
    await page.onMessageListUpdate({ id: Number(first.messageId), chatid: PEER, reset: 2 })
    expect(page.state.messageList[0]).toMatchObject({ id: first.id, content: '撤回了一条消息' })
    await page.onMessageListUpdate({ id: first.id as number, chatid: PEER, reset: 1 })
    expect(page.state.messageList.at(-1)?.id).toBe(first.id)
    expect(page.state.messageList).toHaveLength(4)
  })

  it('a burst announced newest-first is listed in time order, each once, with one read and one receipt per page batch', async () => {
    const { me, calls } = await signedIn()
    await conversationOf(me, 0, 1)
    const { page } = openPage()
    await page.loadPage(true)
    const stored = await MessageService.insert(
      Array.from({ length: 60 }, (_, i) =>
        record({ messageId: 2000 + i, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: 10 + i }),
      ),
    )
    const reads = vi.spyOn(MessageService, 'getTable')
    const before = calls.length
    await Promise.all([...stored].reverse().map((r) => page.onMessageListUpdate({ id: r.id as number, chatid: PEER })))
    expect(page.state.messageList.map((r) => r.messageId)).toEqual([101, ...Array.from({ length: 60 }, (_, i) => 2000 + i)])
    const receipts = calls.slice(before).filter((c) => c.path === '/message/read')
    expect(receipts.flatMap((c) => (c.body as { idList: number[] }).idList).sort()).toEqual(Array.from({ length: 60 }, (_, i) => 2000 + i))
    expect(reads.mock.calls.length).toBe(receipts.length)
  })

  it.each([
    { name: 'a new record', listed: false, reset: undefined },
    { name: 'my resent record, moved to the end', listed: true, reset: 1 },
  ])("$name, announced by a local id that is an older record's service id, is shown once in its place", async ({ listed, reset }) => {
    const { me } = await signedIn()
    // Service ids 2 to 4 under local ids 1 to 3: the record stored next gets local id 4, the service id of "c".
    await MessageService.insert(
      ['a', 'b', 'c'].map((content, i) =>
        record({ messageId: 2 + i, content, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: i + 1 }),
      ),
    )
    const mine = record({ messageId: 500, content: 'new', type: 'chat', action: '0', sender: me, receiver: PEER, timestamp: 9, unread: 0 })
    const { page } = openPage()
    if (listed) await MessageService.insert([mine])
    await page.loadPage(true)
    if (!listed) await MessageService.insert([mine])
    await page.onMessageListUpdate({ id: 4, chatid: PEER, ...(reset ? { reset } : {}) })
    expect(page.state.messageList.map((r) => r.content)).toEqual(['a', 'b', 'c', 'new'])
  })

  it('updates for other conversations are ignored', async () => {
    const { me } = await signedIn()
    await conversationOf(me, 0, 1)
    const { page } = openPage()
    await page.loadPage(true)
    await page.onMessageListUpdate({ id: 1, chatid: PEER + 1, reset: 1 })
    expect(page.state.messageList).toHaveLength(1)
  })

  it("a burst still being applied as another conversation opens shows only that conversation's opening page", async () => {
    const { me, calls } = await signedIn()
    // A group sharing the peer's id: its burst is announced while the one-to-one chat shows.
    const burst = await MessageService.insert(
      Array.from({ length: 30 }, (_, i) =>
        record({ messageId: 600 + i, type: 'group', action: '3', sender: PEER, receiver: me, extra: 11 + (i % 3), timestamp: 10 + i }),
      ),
    )
    const { page } = openPage()
    await page.loadPage(true)
    const applied = burst.map((r) => page.onMessageListUpdate({ id: r.id as number, chatid: PEER }))
    // What the page does when the route turns to the group.
    Object.assign(page.state, initialChatState(String(PEER), '3'))
    await Promise.all([...applied, page.open()])
    const newest = Array.from({ length: 20 }, (_, i) => 610 + i)
    expect(page.state.messageList.map((r) => r.messageId)).toEqual(newest)
    const receipted = calls
      .filter((c) => c.path === '/message/read/group')
      .flatMap((c) => Object.values((c.body as { content: Record<string, number[]> }).content).flat())
    expect(receipted.sort((a, b) => a - b)).toEqual(newest)
    expect(await MessageService.getTotals({ unread: 1 })).toBe(10)
  })
})

describe('live records of other conversations', () => {
  it("a group whose id equals the peer's user id shows nothing in the one-to-one page and reads nothing", async () => {
    const { me, calls } = await signedIn()
    await conversationOf(me, 0, 2)
    const { page } = openPage()
    await page.loadPage(true)
    const [group] = await MessageService.insert([
      record({ messageId: 900, type: 'group', action: '3', sender: PEER, receiver: me, extra: 9, timestamp: 50 }),
    ])
    await page.onMessageListUpdate({ id: group.id as number, chatid: PEER })
    expect(page.state.messageList.map((r) => r.messageId)).toEqual([101, 102])
    expect((await MessageService.getTable({ messageId: 900 }))[0].unread).toBe(1)
    expect(calls.some((c) => c.path.startsWith('/message/read'))).toBe(false)
  })

  it("an update naming a service id that is also another record's local id replaces the record of this conversation", async () => {
    const { me } = await signedIn()
    const [other] = await MessageService.insert([
      record({ messageId: 7000, type: 'chat', action: '0', sender: 99, receiver: me, timestamp: 1 }),
    ])
    const [mine] = await MessageService.insert([
      record({ messageId: Number(other.id), type: 'chat', action: '0', sender: me, receiver: PEER, timestamp: 2 }),
    ])
    const { page } = openPage()
    await page.loadPage(true)
    await MessageService.editData(mine.id as number, { unread: 0 })
    await page.onMessageListUpdate({ id: Number(other.id), chatid: PEER, reset: 2 })
    expect(page.state.messageList.map((r) => [r.id, r.unread])).toEqual([[mine.id, 0]])
  })
})

describe('paging in display order', () => {
  const walkBack = async (page: ChatPage) => {
    page.state.chatBottom = false
    for (let i = 0; i < 30 && !page.state.complete; i++) await page.loadPage(false)
    return page.state.messageList.map((r) => Number(r.messageId))
  }

  it('live records stored before a sign-in backlog: every record is reached once, in time order', async () => {
    const { me } = await signedIn()
    // Live ones first (newest times, smallest local ids), then the older backlog.
    const live = [1, 2, 3].map((i) =>
      record({ messageId: 500 + i, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: 1000 + i, unread: 0 }),
    )
    const backlog = Array.from({ length: 45 }, (_, i) =>
      record({ messageId: 100 + i, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: 10 + i, unread: 0 }),
    )
    await MessageService.insert(live)
    await MessageService.insert(backlog)
    const { page } = openPage()
    await page.loadPage(true)
    expect(await walkBack(page)).toEqual([...Array.from({ length: 45 }, (_, i) => 100 + i), 501, 502, 503])
  })

  it('a burst from three senders in one millisecond is paged by service id, each record once', async () => {
    const { me } = await signedIn()
    const ids = Array.from({ length: 60 }, (_, i) => 3000 + i)
    // Stored in an order unrelated to their service ids; 20 share each millisecond.
    const shuffled = [...ids].sort((a, b) => ((a * 37) % 61) - ((b * 37) % 61))
    for (const id of shuffled) {
      await MessageService.insert([
        record({
          messageId: id,
          type: 'group',
          action: '3',
          sender: PEER,
          receiver: me,
          extra: 11 + (id % 3),
          timestamp: 5 + Math.floor((id - 3000) / 20),
          unread: 0,
        }),
      ])
    }
    const { page } = openPage(true, '3')
    await page.loadPage(true)
    expect(page.state.messageList.map((r) => Number(r.messageId))).toEqual(ids.slice(40))
    expect(await walkBack(page)).toEqual(ids)
  })

  it('a live record older than the oldest listed is left to paging, which brings it in its place', async () => {
    const { me } = await signedIn()
    await conversationOf(me, 0, 30)
    const { page } = openPage()
    await page.loadPage(true)
    const [late] = await MessageService.insert([
      record({ messageId: 99, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: 0.5, unread: 0 }),
    ])
    await page.onMessageListUpdate({ id: late.id as number, chatid: PEER })
    expect(page.state.messageList[0].messageId).toBe(111)
    expect(await walkBack(page)).toEqual([99, ...Array.from({ length: 30 }, (_, i) => 101 + i)])
  })
})

describe('badges and scrolling of the open conversation', () => {
  it('records read live leave the entry without a badge and the menu total without them', async () => {
    const { me } = await signedIn()
    onTestFinished(registerBadgeTotals(handleTabBarBadge))
    await conversationOf(me, 0, 1)
    const { page } = openPage()
    await page.loadPage(true)
    const stored = await MessageService.insert(
      [301, 302].map((id) => record({ messageId: id, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: id })),
    )
    // The conversation update ran before the page read them: the totals counted them.
    await updateReply()
    expect(store.state.user.chatNumber).toBe(2)
    await Promise.all(stored.map((r) => page.onMessageListUpdate({ id: r.id as number, chatid: PEER })))
    expect(store.state.user.chatNumber).toBe(0)
    const [entry] = await ReplyService.getTable()
    expect(entry.badge).toBe(0)
    expect(page.state.reply?.badge).toBe(0)
  })

  it("my own send while scrolled up scrolls to the end; others' records do not", async () => {
    const { me } = await signedIn()
    await conversationOf(me, 0, 2)
    const { page, scrolls } = openPage()
    await page.loadPage(true)
    page.state.chatBottom = false
    const [theirs] = await MessageService.insert([
      record({ messageId: 400, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: 8, loading: 1 }),
    ])
    await page.onMessageListUpdate({ id: theirs.id as number, chatid: PEER })
    expect(scrolls).toEqual([{ to: 'end' }])
    const [mine] = await MessageService.insert([
      record({ messageId: 9_000_000, type: 'chat', action: '0', sender: me, receiver: PEER, timestamp: 9, loading: 1, fail: 0 }),
    ])
    await page.onMessageListUpdate({ id: mine.id as number, chatid: PEER })
    expect(scrolls).toEqual([{ to: 'end' }, { to: 'end' }])
  })
})

describe('opening before the database', () => {
  it('a chat page restored by a reload waits for the database and then shows the conversation', async () => {
    const { me } = await signedIn()
    await conversationOf(me, 0, 3)
    await closeDatabase()
    const { page } = openPage()
    const opening = page.open()
    await initUserStore(me)
    await opening
    expect(page.state.messageList.map((r) => r.messageId)).toEqual([101, 102, 103])
  })
})
