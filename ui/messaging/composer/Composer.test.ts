import 'fake-indexeddb/auto'
import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { MemberService, MessageService, ReplyService } from '@/db'
import { updateMessageId } from '@/messaging/model'
import { bus } from '@/shell/bus'
import { insertEmoticonItem, subscribeToemoticon } from '@/social/emoticons'
import { confirmed, editorHtml, GROUP, heard, mountComposer, PEER, records, sends, service, signIn, type } from './composer.testing'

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
    expect(sends(calls)[0].body).toEqual({ uuid: expect.any(String), uid: PEER, content: 'one \n two\tx', format: 0, title: '{}' })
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
    expect(calls.filter((c) => c.path === '/message/typing').map(({ path, query, body }) => ({ path, query, body }))).toEqual([
      { path: '/message/typing', query: { uid: String(PEER) }, body: null },
    ])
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

  it('a sticker is sent at once as format 15; the typed text stays for its own send', async () => {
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
      { uuid: expect.any(String), uid: PEER, format: 15, title: '{}', content: JSON.stringify({ id: 5, itemId: 51, name: '跳', type: 0 }) },
    ])
    expect(editorHtml(wrapper)).toBe('draft')
    heard.length = 0
    await wrapper.find('.composer-send').trigger('click')
    await confirmed()
    expect(sends(calls).map((c) => c.body?.content)).toEqual([expect.stringContaining('"itemId":51'), 'draft'])
    wrapper.unmount()
  })
})

describe('drafts', () => {
  it('each conversation keeps its own unsent text, across a remount, until it is sent', async () => {
    await signIn()
    const calls = service()
    const wrapper = mountComposer()
    await type(wrapper, 'for li')
    await wrapper.setProps({ chatid: String(GROUP), chataction: '3' })
    expect(editorHtml(wrapper)).toBe('')
    await type(wrapper, 'for the group')
    await wrapper.setProps({ chatid: String(PEER), chataction: '0' })
    expect(editorHtml(wrapper)).toBe('for li')
    wrapper.unmount()

    const again = mountComposer({ chatid: String(GROUP), chataction: '3' })
    await flushPromises()
    expect(editorHtml(again)).toBe('for the group')
    await again.find('.composer-send').trigger('click')
    await confirmed()
    expect(sends(calls).map((c) => c.body?.content)).toEqual(['for the group'])
    again.unmount()
    const afterSend = mountComposer({ chatid: String(GROUP), chataction: '3' })
    await flushPromises()
    expect(editorHtml(afterSend)).toBe('')
    afterSend.unmount()
  })

  it('a draft that mentions a member still mentions them when sent after a remount', async () => {
    await signIn()
    const calls = service()
    await MemberService.insert([{ groupId: GROUP, uid: PEER, name: '李四', remove: 0 }])
    const wrapper = mountComposer({ chatid: String(GROUP), chataction: '3' })
    await flushPromises()
    bus.emit('clickAt', { type: '3', data: { id: PEER, name: '李四', groupId: GROUP } })
    await flushPromises()
    wrapper.unmount()

    const again = mountComposer({ chatid: String(GROUP), chataction: '3' })
    await flushPromises()
    expect(editorHtml(again)).toContain('@李四')
    await again.find('.composer-send').trigger('click')
    await confirmed()
    expect(JSON.parse(String(sends(calls)[0].body?.title))).toMatchObject({ at: [PEER] })
    again.unmount()
  })
})

describe('citing', () => {
  it('shows the cited record above the editor and sends its messageId as qt once', async () => {
    await signIn()
    const calls = service()
    const wrapper = mountComposer()
    bus.emit('citeMessage', {
      id: 3,
      messageId: 555,
      action: '0',
      sender: PEER,
      receiver: 1,
      format: 0,
      content: '<b>原文</b>',
      name: '李四',
    })
    bus.emit('citeMessage', { id: 4, messageId: 556, action: '0', sender: 8, receiver: 1, format: 0, content: '别处', name: '王五' })
    await flushPromises()
    expect(wrapper.find('.cite-box').text()).toContain('原文')
    await type(wrapper, 'reply')
    await wrapper.find('.composer-send').trigger('click')
    expect(wrapper.find('.cite-box').exists()).toBe(false)
    await confirmed()
    heard.length = 0
    await type(wrapper, 'next')
    await wrapper.find('.composer-send').trigger('click')
    await confirmed()
    expect(sends(calls).map((c) => c.body?.title)).toEqual([JSON.stringify({ qt: 555 }), '{}'])
    wrapper.unmount()
  })

  it('a cite of my own message still awaiting the service waits for it and names its server id', async () => {
    const me = await signIn()
    const calls = service()
    const [pending] = await MessageService.insert([
      {
        messageId: 1_700_000_000_000,
        type: 'chat',
        action: '0',
        sender: me,
        receiver: PEER,
        extra: me,
        format: 1,
        content: '{}',
        name: '张三',
        loading: 1,
        fail: 0,
        unread: 1,
        timestamp: 1,
      },
    ])
    const wrapper = mountComposer()
    bus.emit('citeMessage', pending)
    await flushPromises()
    await type(wrapper, 'about this picture')
    await wrapper.find('.composer-send').trigger('click')
    await vi.waitFor(async () => expect(await records()).toHaveLength(2))
    await flushPromises()
    expect(sends(calls)).toEqual([])

    await updateMessageId(4242, Number(pending.id), 2)
    bus.emit('updateMessageList', { id: Number(pending.id), chatid: String(PEER) })
    await vi.waitFor(() => expect(sends(calls)).toHaveLength(1))
    expect(sends(calls)[0].body?.title).toBe(JSON.stringify({ qt: 4242 }))
    const [, reply] = await records()
    expect(reply).toMatchObject({ title: JSON.stringify({ qt: 4242 }) })
    expect(JSON.parse(String(reply.quote))).toMatchObject({ id: pending.id, format: 1 })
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

/** A clipboard as the paste event carries it: text and items whose files may be missing. */
function clipboard(text: string, files: (File | null)[]) {
  return {
    getData: (kind: string) => (kind === 'text/plain' ? text : ''),
    items: files.map((file) => ({ getAsFile: () => file })),
    files: files.filter((f): f is File => f !== null),
  }
}

const notes = () => new File(['plain notes'], 'notes.txt', { type: 'text/plain' })
const confirmName = () => document.querySelector('.confirm-name')?.textContent ?? null

describe('files', () => {
  it.each([
    ['text is inserted as text', 'hi <b>', [notes()], null],
    ['the first file is offered', '', [notes()], 'notes.txt'],
    ['the second file when the first item holds none', '', [null, notes()], 'notes.txt'],
    ['nothing without text or file', '', [null], null],
  ])('paste: %s', async (_, text, files, offered) => {
    await signIn()
    service()
    const wrapper = mountComposer()
    await wrapper.find('.me-editor-area').trigger('paste', { clipboardData: clipboard(text, files) })
    await flushPromises()
    expect(confirmName()).toBe(offered)
    expect(wrapper.find('.me-editor-area').text()).toBe(text)
    wrapper.unmount()
  })

  it('a file dropped on this chat is offered, one dropped on another is not', async () => {
    await signIn()
    service()
    const wrapper = mountComposer()
    bus.emit('composerFile', { chatid: String(PEER + 1), file: notes() })
    await flushPromises()
    expect(confirmName()).toBe(null)
    bus.emit('composerFile', { chatid: String(PEER), file: notes() })
    await flushPromises()
    expect(confirmName()).toBe('notes.txt')
    wrapper.unmount()
  })

  it('"立即发送" stores the offered file as a file message', async () => {
    await signIn()
    service()
    const wrapper = mountComposer()
    bus.emit('composerFile', { chatid: String(PEER), file: notes() })
    await flushPromises()
    const sendButton = [...document.querySelectorAll('button')].find((b) => b.textContent?.includes('立即发送'))!
    sendButton.click()
    await vi.waitFor(async () => expect(await records()).toHaveLength(1))
    const [stored] = await records()
    expect(stored.format).toBe(4)
    expect(JSON.parse(String(stored.content))).toMatchObject({ name: 'notes.txt', size: 11 })
    wrapper.unmount()
  })

  it('the toolbar file button sends the chosen file and clears the input', async () => {
    await signIn()
    service()
    const wrapper = mountComposer()
    const input = wrapper.find('input[type="file"]')
    Object.defineProperty(input.element, 'files', { value: [notes()], configurable: true })
    await input.trigger('change')
    await vi.waitFor(async () => expect(await records()).toHaveLength(1))
    expect((await records())[0].format).toBe(4)
    expect((input.element as HTMLInputElement).value).toBe('')
    wrapper.unmount()
  })
})

describe('toolbar', () => {
  it('"发送名片" sends the picked friend as a card; nothing picked only warns', async () => {
    await signIn()
    const calls = service()
    const wrapper = mountComposer()
    await wrapper.find('[title="发送名片"]').trigger('click')
    await vi.waitFor(() => expect(document.querySelector('.picker-item[data-id="7"]')).not.toBeNull())
    const sure = () => [...document.querySelectorAll('.user-picker button')].find((b) => b.textContent?.includes('确定')) as HTMLElement
    sure().click()
    await vi.waitFor(() => expect(document.body.textContent).toContain('请选择好友名片'))
    ;(document.querySelector('.picker-item[data-id="7"]') as HTMLElement).click()
    await flushPromises()
    sure().click()
    await confirmed()
    expect(sends(calls).map((c) => c.body)).toEqual([
      { uuid: expect.any(String), uid: PEER, format: 14, title: '{}', content: JSON.stringify({ id: 7, name: '李四' }) },
    ])
    wrapper.unmount()
  })

  it('"漫游记录" opens the server history of this conversation', async () => {
    await signIn()
    const calls = service()
    const wrapper = mountComposer({ reply: { sender: PEER, name: '李四' } })
    expect(document.querySelector('.chat-his')).toBeNull()
    await wrapper.find('[title="漫游记录"]').trigger('click')
    await vi.waitFor(() => expect(document.querySelector('.chat-his')).not.toBeNull())
    await vi.waitFor(() => expect(calls.find((c) => c.path === '/message/lookup/p2p')?.query.id).toBe(String(PEER)))
    wrapper.unmount()
  })

  it('shows the buttons in order, hiding the ones not offered', async () => {
    await signIn()
    service()
    const wrapper = mountComposer()
    const titles = wrapper.findAll('.composer-toolbar button[title]').map((b) => b.attributes('title'))
    expect(titles).toEqual(['选择表情', '发送图片、视频或文件', '发送名片', '漫游记录', '焚毁', '截屏、截图可直接粘贴至编辑框发送'])
    wrapper.unmount()
  })
})
