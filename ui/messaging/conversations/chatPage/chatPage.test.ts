import 'fake-indexeddb/auto'
import { describe, expect, it } from 'vitest'
import { MessageService, ReplyService } from '@/db'
import { record, signedIn, viewing } from '../testSetup'
import { ChatPage, type ScrollTarget } from './chatPage'
import { initialChatState } from './chatState'

const PEER = 7

async function conversationOf(me: number, unread: number, read = 0) {
  const rows = []
  for (let i = 1; i <= read + unread; i++) {
    rows.push(record({ messageId: 100 + i, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: i, unread: i <= read ? 0 : 1 }))
  }
  await MessageService.insert(rows)
  await ReplyService.insert([{ sender: PEER, receiver: me, type: 'chat', action: '0', badge: unread, symbols: '[{"extra":1}]', messageId: 100 + read + unread }])
}

function openPage(displayed = true) {
  const scrolls: ScrollTarget[] = []
  const page = new ChatPage(initialChatState(String(PEER), '0'), { displayed: () => displayed, scroll: (t) => scrolls.push(t) })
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
      await MessageService.insert([record({ messageId: 100 + t, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: t, unread: 1 })])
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
    const [stored] = await MessageService.insert([record({ messageId: 200, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: 9 })])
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
    const [late] = await MessageService.insert([record({ messageId: 150, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: 2.5 })])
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
    const rows = [12, 10, 11].map((t) => record({ messageId: 400 + t, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: t }))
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
    const rows = Array.from({ length: 250 }, (_, i) => record({ messageId: 1000 + i, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: 10 + i }))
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
    const [stored] = await MessageService.insert([record({ messageId: 300, type: 'chat', action: '0', sender: PEER, receiver: me, timestamp: 9 })])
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

  it('updates for other conversations are ignored', async () => {
    const { me } = await signedIn()
    await conversationOf(me, 0, 1)
    const { page } = openPage()
    await page.loadPage(true)
    await page.onMessageListUpdate({ id: 1, chatid: PEER + 1, reset: 1 })
    expect(page.state.messageList).toHaveLength(1)
  })
})
