import 'fake-indexeddb/auto'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import { GroupService, MessageService, ReplyService, UserService } from '@/db'
import { loadGroupChat, registerMessageMenu } from '@/messaging/conversations'
import { record, signedIn } from '@/messaging/conversations/conversations.testing'
import { bus } from '@/shell/bus'
import { store, storeKey } from '@/shell/store'
import MessageContextMenu from './MessageContextMenu.vue'

// The menu as it is once favorites have landed, so that its "收藏" item is exercised too.
vi.mock('@/shell/features', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/shell/features')>()),
  landed: (feature: string) => feature === 'favorites',
}))

const PEER = 7
const { default: GroupChat } = await loadGroupChat()
registerMessageMenu(MessageContextMenu)

afterEach(() => {
  document.body.innerHTML = ''
})

/** The chat page with the one-to-one conversation with PEER open, holding the given records. */
async function openChat(rows: Record<string, unknown>[]) {
  const { me, calls } = await signedIn()
  await UserService.insert([{ id: PEER, name: '李四', disturb: 0 }])
  const now = Date.now()
  await MessageService.insert(
    rows.map((fields, i) =>
      record({
        messageId: 100 + i,
        type: 'chat',
        action: '0',
        sender: me,
        unread: 0,
        timestamp: now - 1000 + i,
        ...fields,
        receiver: fields.receiver === 'me' ? me : (fields.receiver ?? PEER),
      }),
    ),
  )
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/chat/group-chat', component: GroupChat }] })
  await router.push({ path: '/chat/group-chat', query: { id: String(PEER), action: '0' } })
  // Opening ends by refreshing the conversation list and, alongside, the page heading; the tests start after both.
  const opened = new Promise<void>((done) => {
    const stop = store.subscribe((mutation) => {
      if (mutation.type !== 'user/SET_REPLYLIST') return
      stop()
      done()
    })
  })
  const wrapper = mount(GroupChat, { attachTo: document.body, global: { plugins: [router, [store, storeKey]] } })
  await opened
  await vi.waitFor(() => expect(wrapper.find('.chat-name').text()).toBe('李四'))
  for (let round = 0; round < 5; round++) await flushPromises()
  expect(wrapper.findAll('[data-record]')).toHaveLength(rows.length)
  return { me, calls, wrapper }
}

type Chat = Awaited<ReturnType<typeof openChat>>['wrapper']

async function rightClick(wrapper: Chat, row: number) {
  await wrapper.findAll('[data-record] .content')[row].trigger('contextmenu', { clientX: 120, clientY: 80 })
}

const shownItems = (wrapper: Chat) => wrapper.findAll('.message-menu-item').map((li) => li.text())

async function choose(wrapper: Chat, name: string) {
  const item = wrapper.findAll('.message-menu-item').find((li) => li.text() === name)
  expect(item, name).toBeDefined()
  await item!.trigger('click')
  await flushPromises()
}

describe('the message context menu', () => {
  it.each([
    ['my fresh text', {}, ['复制', '删除', '转发', '引用', '撤回', '收藏']],
    ['my failed text', { fail: 1 }, ['复制', '删除', '转发', '收藏']],
    ['a picture of the peer', { sender: PEER, receiver: 'me', format: 1, content: '{}' }, ['删除', '转发', '引用', '收藏']],
    ['a sticker of the peer', { sender: PEER, receiver: 'me', format: 15, content: '{}' }, ['删除', '转发', '引用']],
  ])('%s: opens at the pointer with its items in order', async (_, fields, items) => {
    const { wrapper } = await openChat([fields])
    await rightClick(wrapper, 0)
    expect(shownItems(wrapper)).toEqual(items)
    const style = (wrapper.find('.message-menu').element as HTMLElement).style
    expect([style.left, style.top]).toEqual(['120px', '80px'])
    wrapper.unmount()
  })

  it.each([
    ['Escape', (w: Chat) => w.trigger('keydown', { key: 'Escape' })],
    ['a click elsewhere', (w: Chat) => w.find('.chat-head').trigger('mousedown')],
  ])('closes on %s', async (_, close) => {
    const { wrapper } = await openChat([{}])
    await rightClick(wrapper, 0)
    await wrapper.find('.message-menu').trigger('mousedown')
    expect(wrapper.find('.message-menu').exists()).toBe(true)
    await close(wrapper)
    expect(wrapper.find('.message-menu').exists()).toBe(false)
    wrapper.unmount()
  })

  it('"引用" hands the stored record to the cite box and closes', async () => {
    const { wrapper } = await openChat([{ content: '第一条' }, { content: '第二条' }])
    const cited: unknown[] = []
    const listen = (payload: unknown) => cited.push(payload)
    bus.on('citeMessage', listen)
    await rightClick(wrapper, 1)
    await choose(wrapper, '引用')
    bus.off('citeMessage', listen)
    expect(cited).toEqual([expect.objectContaining({ messageId: 101, content: '第二条' })])
    expect(wrapper.find('.message-menu').exists()).toBe(false)
    wrapper.unmount()
  })

  it('"删除" removes the row from the page and the database', async () => {
    const { wrapper } = await openChat([{ content: '留下' }, { content: '删掉' }, { content: '也留下' }])
    await rightClick(wrapper, 1)
    await choose(wrapper, '删除')
    await vi.waitFor(() => expect(wrapper.findAll('[data-record]')).toHaveLength(2))
    expect(wrapper.text()).not.toContain('删掉')
    expect((await MessageService.getTable()).map((r) => r.content).sort()).toEqual(['也留下', '留下'])
    wrapper.unmount()
  })

  it('"复制" puts the plain text on the clipboard, and says so when copying is refused', async () => {
    const { wrapper } = await openChat([{ content: '<b>你好</b> 世界' }])
    const copied: string[] = []
    let refuse = false
    vi.stubGlobal('navigator', {
      ...navigator,
      clipboard: { writeText: async (text: string) => (refuse ? Promise.reject(new Error('denied')) : void copied.push(text)) },
    })
    const alerts: string[] = []
    vi.stubGlobal('alert', (text: string) => alerts.push(text))
    await rightClick(wrapper, 0)
    await choose(wrapper, '复制')
    refuse = true
    await rightClick(wrapper, 0)
    await choose(wrapper, '复制')
    expect([copied, alerts]).toEqual([['你好 世界'], ['Oops, unable to copy']])
    wrapper.unmount()
  })

  it('"撤回" and "收藏" call the service for the chosen record', async () => {
    const { calls, wrapper } = await openChat([{ content: '说错了' }])
    await rightClick(wrapper, 0)
    await choose(wrapper, '撤回')
    await vi.waitFor(async () => expect((await MessageService.getTable())[0].action).toBe('101'))
    await rightClick(wrapper, 0)
    await choose(wrapper, '收藏')
    const made = calls.filter((c) => c.path.startsWith('/message/revoke') || c.path === '/note/copy')
    expect(made).toMatchObject([
      { method: 'DELETE', path: '/message/revoke/100', query: { action: '0' } },
      { method: 'POST', path: '/note/copy', body: { format: 0, content: '说错了', extra: JSON.stringify({ subtitle: '张三' }) } },
    ])
    wrapper.unmount()
  })
})

describe('forwarding from the menu', () => {
  const GROUP = 50
  const dialog = () => document.querySelector('.el-dialog')
  const pickerItem = (type: string, id: number) =>
    document.querySelector<HTMLElement>(`.el-dialog .picker-item[data-type="${type}"][data-id="${id}"]`)
  const dialogButton = (text: string) =>
    [...document.querySelectorAll<HTMLButtonElement>('.el-dialog button')].find((b) => b.textContent?.trim() === text)!

  /** The service answers a forward with one item per receiver, as the real one does. */
  function forwardService() {
    const bodies: { receiver: { action: string; id: number }[] }[] = []
    let mid = 5_000_000_000
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init: RequestInit = {}) => {
        const body = typeof init.body === 'string' ? JSON.parse(init.body) : null
        if (new URL(url).pathname !== '/message/forward') return new Response(JSON.stringify({ code: 200, data: null }), { status: 200 })
        bodies.push(body)
        const data = body.receiver.map((r: { action: string; id: number }) => ({ ...r, mid: ++mid, timestamp: Date.now() }))
        return new Response(JSON.stringify({ code: 200, data }), { status: 200 })
      }),
    )
    return bodies
  }

  it('"转发" swaps the menu for the picker; "确定" forwards to the picks and the copy to this chat shows on the page', async () => {
    const { wrapper } = await openChat([{ content: '转给大家' }])
    await UserService.insert([{ id: 8, name: '王五', disturb: 0 }])
    await GroupService.insert([{ id: GROUP, uid: 8, name: '项目组', disturb: 0, remove: 0 }])
    const bodies = forwardService()
    await rightClick(wrapper, 0)
    await choose(wrapper, '转发')
    expect(wrapper.find('.message-menu').exists()).toBe(false)
    await vi.waitFor(() => expect(pickerItem('group', GROUP)).not.toBeNull())
    expect(dialog()!.querySelector('.el-dialog__title')!.textContent).toBe('发送给')

    // Clicks inside the picker do not count as clicks elsewhere.
    document.querySelector('.el-dialog .picker-search')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    pickerItem('chat', PEER)!.click()
    pickerItem('group', GROUP)!.click()
    await flushPromises()
    dialogButton('确定').click()
    await vi.waitFor(() => expect(bodies).toHaveLength(2))
    expect(bodies.map((b) => b.receiver.map((r) => [r.action, r.id]))).toEqual([[['3', GROUP]], [['0', PEER]]])
    await vi.waitFor(() => expect(wrapper.findAll('[data-record]')).toHaveLength(2))
    expect(wrapper.findAll('[data-record]')[1].text()).toContain('转给大家')
    expect((await ReplyService.getTable({ sender: GROUP })).map((e) => e.type)).toEqual(['group'])
    expect(document.querySelector('.el-dialog .picker-item')).toBeNull()
    wrapper.unmount()
  })

  it('closing the picker ends the menu without a request', async () => {
    const { wrapper } = await openChat([{ content: '算了' }])
    const bodies = forwardService()
    await rightClick(wrapper, 0)
    await choose(wrapper, '转发')
    await vi.waitFor(() => expect(pickerItem('chat', PEER)).not.toBeNull())
    dialogButton('取消').click()
    await flushPromises()
    expect(document.querySelector('.el-dialog .picker-item')).toBeNull()
    expect(bodies).toEqual([])
    wrapper.unmount()
  })
})
