import 'fake-indexeddb/auto'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { GroupService, MessageService, ReplyService, UserService, type Row } from '@/db'
import { freshDatabase } from '@/db/testDatabase'
import { bus } from '@/shell/bus'
import { store, storeKey } from '@/shell/store'
import { insertEmoticonItem, subscribeToemoticon } from '@/social/emoticons'
import Composer from './Composer.vue'

const PEER = 7
const GROUP = 50

interface Call {
  path: string
  query: Record<string, string>
  body: Record<string, unknown> | null
}

/** The REST layer: sends are confirmed with increasing ids unless `offline`; everything else answers 200. */
function service(options: { offline?: boolean } = {}): Call[] {
  const calls: Call[] = []
  let next = 9000
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const target = new URL(url)
      calls.push({
        path: target.pathname,
        query: Object.fromEntries(target.searchParams),
        body: typeof init.body === 'string' ? JSON.parse(init.body) : null,
      })
      const sending = target.pathname === '/message' || target.pathname === '/message/group'
      if (sending && options.offline) throw new TypeError('Failed to fetch')
      const answer = sending ? { code: 200, data: next++, timestamp: 1_800_000_000_000 } : { code: 200, data: null }
      return new Response(JSON.stringify(answer), { status: 200 })
    }),
  )
  return calls
}

async function signIn(isEnter = true) {
  const id = await freshDatabase()
  store.commit('user/SET_USER', { id, name: '张三', telephone: '' })
  store.commit('user/SET_ISLOGIN', true)
  store.commit('user/SET_ROUTEPATH', {})
  store.commit('user/SET_ENTER', isEnter)
  await UserService.insert([{ id: PEER, name: '李四', disturb: 0 }])
  await GroupService.insert([{ id: GROUP, uid: PEER, name: '项目组', disturb: 0, state: 0 }])
  return id
}

// What the chat page is told; a confirmed send ends with its second announcement of the record.
let heard: Record<string, unknown>[] = []
const listen = (update: unknown) => heard.push(update as Record<string, unknown>)
beforeEach(() => {
  heard = []
  bus.on('updateMessageList', listen)
})

afterEach(() => {
  bus.off('updateMessageList', listen)
  vi.unstubAllGlobals()
  store.commit('user/SET_ISLOGIN', false)
  document.body.innerHTML = ''
})

function mountComposer(props: { chatid?: string; chataction?: string; reply?: Row | null } = {}) {
  return mount(Composer, {
    attachTo: document.body,
    props: { chatid: String(PEER), chataction: '0', reply: null, placeholder: '', ...props },
    global: { plugins: [[store, storeKey]], stubs: { teleport: true } },
  })
}

type Wrapper = ReturnType<typeof mountComposer>

async function type(wrapper: Wrapper, html: string) {
  const area = wrapper.find('.me-editor-area')
  ;(area.element as HTMLElement).innerHTML = html
  const range = document.createRange()
  range.selectNodeContents(area.element)
  range.collapse(false)
  document.getSelection()!.removeAllRanges()
  document.getSelection()!.addRange(range)
  await area.trigger('input')
}

const confirmed = () => vi.waitFor(() => expect(heard.filter((u) => u.id !== undefined)).toHaveLength(2))
const sends = (calls: Call[]) => calls.filter((c) => c.path === '/message' || c.path === '/message/group')
const records = () => MessageService.getTable()
const editorHtml = (wrapper: Wrapper) => (wrapper.find('.me-editor-area').element as HTMLElement).innerHTML

describe('the send key', () => {
  it.each([
    ['Enter with isEnter on', true, {}, true],
    ['Enter with isEnter off', false, {}, false],
    ['Ctrl+Enter with isEnter on', true, { ctrlKey: true }, false],
  ])('%s', async (_, isEnter, modifiers, sent) => {
    await signIn(isEnter)
    const calls = service()
    const wrapper = mountComposer()
    await type(wrapper, 'hello')
    await wrapper.find('.me-editor-area').trigger('keydown', { key: 'Enter', ...modifiers })
    // A send empties the editor before anything else.
    expect(editorHtml(wrapper).startsWith('hello')).toBe(!sent)
    if (sent) await confirmed()
    await flushPromises()
    expect(sends(calls)).toHaveLength(sent ? 1 : 0)
    wrapper.unmount()
  })

  it('Ctrl+Enter puts a line block at the cursor', async () => {
    await signIn()
    service()
    const wrapper = mountComposer()
    await type(wrapper, 'a')
    await wrapper.find('.me-editor-area').trigger('keydown', { key: 'Enter', ctrlKey: true })
    expect(editorHtml(wrapper)).toBe('a<div><br></div>')
    wrapper.unmount()
  })
})

describe('sending text', () => {
  it('posts the converted text, clears the editor and stores the confirmed record', async () => {
    const me = await signIn()
    const calls = service()
    const wrapper = mountComposer()
    await type(wrapper, 'one<div>two</div>&nbsp;x')
    await wrapper.find('.composer-send').trigger('click')
    await confirmed()
    expect(sends(calls)[0].body).toEqual({ uid: PEER, content: 'one \n two\tx', format: 0, title: '{}' })
    expect(editorHtml(wrapper)).toBe('')
    expect(await records()).toMatchObject([{ sender: me, receiver: PEER, messageId: 9000, loading: 0, fail: 0 }])
    wrapper.unmount()
  })

  it('keeps the button disabled while the editor holds only blanks', async () => {
    await signIn()
    service()
    const wrapper = mountComposer()
    await type(wrapper, '<div><br></div>&nbsp;')
    expect(wrapper.find('.composer-send').attributes('disabled')).toBeDefined()
    await type(wrapper, 'x')
    expect(wrapper.find('.composer-send').attributes('disabled')).toBeUndefined()
    wrapper.unmount()
  })

  it('tells a one-to-one peer about typing, not a group', async () => {
    await signIn()
    const calls = service()
    const chat = mountComposer()
    await type(chat, 'a')
    chat.unmount()
    const group = mountComposer({ chatid: String(GROUP), chataction: '3' })
    await type(group, 'b')
    group.unmount()
    await flushPromises()
    expect(calls.filter((c) => c.path === '/message/typing')).toEqual([{ path: '/message/typing', query: { uid: String(PEER) }, body: null }])
  })
})

describe('emoji and stickers', () => {
  it('an emoji picked in the panel lands at the cursor and is sent as its token', async () => {
    await signIn()
    const calls = service()
    const wrapper = mountComposer()
    await type(wrapper, '好的')
    await wrapper.find('[title="选择表情"]').trigger('click')
    await flushPromises()
    const face = wrapper.findAll('img.face')[0]
    const token = face.attributes('data-custom')
    await face.trigger('click')
    expect(wrapper.find('img.face').exists()).toBe(false)
    expect(wrapper.find('.me-editor-area img').attributes('data-custom')).toBe(token)
    await wrapper.find('.composer-send').trigger('click')
    await confirmed()
    expect(sends(calls)[0].body).toMatchObject({ content: `好的${token}`, format: 0 })
    wrapper.unmount()
  })

  it('a sticker is sent at once as format 15 and the typed text is dropped', async () => {
    await signIn()
    const calls = service()
    await subscribeToemoticon({ id: 5, name: '兔子', type: 0 })
    await insertEmoticonItem([{ id: 51, emoticonId: 5, name: '跳', type: 0 }])
    const wrapper = mountComposer()
    await type(wrapper, 'draft')
    await wrapper.find('[title="选择表情"]').trigger('click')
    await flushPromises()
    await wrapper.findAll('img.tab')[1].trigger('click')
    await flushPromises()
    await wrapper.find('img.sticker').trigger('click')
    await confirmed()
    expect(sends(calls).map((c) => c.body)).toEqual([
      { uid: PEER, format: 15, title: '{}', content: JSON.stringify({ id: 5, itemId: 51, name: '跳', type: 0 }) },
    ])
    expect(editorHtml(wrapper)).toBe('')
    wrapper.unmount()
  })
})

describe('citing', () => {
  it('shows the cited record above the editor and sends its messageId as qt once', async () => {
    await signIn()
    const calls = service()
    const wrapper = mountComposer()
    bus.emit('citeMessage', { id: 3, messageId: 555, action: '0', sender: PEER, receiver: 1, format: 0, content: '<b>原文</b>', name: '李四' })
    bus.emit('citeMessage', { id: 4, messageId: 556, action: '0', sender: 8, receiver: 1, format: 0, content: '别处', name: '王五' })
    await flushPromises()
    expect(wrapper.find('.cite-box').text()).toContain('原文')
    await type(wrapper, 'reply')
    await wrapper.find('.composer-send').trigger('click')
    expect(wrapper.find('.cite-box').exists()).toBe(false)
    await confirmed()
    heard = []
    await type(wrapper, 'next')
    await wrapper.find('.composer-send').trigger('click')
    await confirmed()
    expect(sends(calls).map((c) => c.body?.title)).toEqual([JSON.stringify({ qt: 555 }), '{}'])
    wrapper.unmount()
  })

  it('the close icon drops the cite', async () => {
    await signIn()
    service()
    const wrapper = mountComposer()
    bus.emit('citeMessage', { id: 3, messageId: 555, action: '0', sender: PEER, receiver: 1, format: 0, content: '原文' })
    await flushPromises()
    await wrapper.find('.cite-close').trigger('click')
    expect(wrapper.find('.cite-box').exists()).toBe(false)
    wrapper.unmount()
  })
})

describe('resend and muted groups', () => {
  it('the warning icon resends a failed record of this conversation', async () => {
    await signIn()
    service({ offline: true })
    const wrapper = mountComposer()
    await type(wrapper, 'retry me')
    await wrapper.find('.composer-send').trigger('click')
    await confirmed()
    const [failed] = await records()
    expect(failed).toMatchObject({ fail: 1 })
    const calls = service()
    bus.emit('handleReset', failed)
    await vi.waitFor(() => expect(heard).toContainEqual({ id: failed.id, chatid: String(PEER), reset: 1 }))
    expect(sends(calls)).toHaveLength(1)
    expect((await records())[0]).toMatchObject({ id: failed.id, messageId: 9000, fail: 0 })
    wrapper.unmount()
  })

  it('a resend in a removed conversation is refused', async () => {
    const me = await signIn()
    await ReplyService.insert([{ sender: PEER, receiver: me, action: '0', type: 'chat', name: '李四', remove: 1 }])
    const calls = service()
    const wrapper = mountComposer()
    await type(wrapper, 'x')
    await wrapper.find('.composer-send').trigger('click')
    await vi.waitFor(() => expect(heard).toHaveLength(1))
    const [failed] = await records()
    expect(failed).toMatchObject({ fail: 1 })
    bus.emit('handleReset', failed)
    await vi.waitFor(() => expect(document.body.textContent).toContain('您已被移出、删除或者禁言!'))
    expect(sends(calls)).toEqual([])
    wrapper.unmount()
  })

  it.each([
    ['muted, not mine', { state: 1, uid: PEER }, true],
    ['muted, I own it', { state: 1, uid: 'ME' }, false],
    ['not muted', { state: 0, uid: PEER }, false],
  ])('group %s: overlay %s', async (_, reply, covered) => {
    const me = await signIn()
    service()
    const wrapper = mountComposer({ chatid: String(GROUP), chataction: '3', reply: { ...reply, uid: reply.uid === 'ME' ? me : reply.uid } })
    expect(wrapper.find('.composer-muted').exists()).toBe(covered)
    if (covered) expect(wrapper.find('.composer-muted').text()).toBe('禁言中')
    wrapper.unmount()
  })
})
