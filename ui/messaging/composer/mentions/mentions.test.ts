import 'fake-indexeddb/auto'
import { describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { GroupRobotService, MemberService } from '@/db'
import { bindSession } from '@/net/request'
import { bus } from '@/shell/bus'
import { siteinfo } from '@/shell/siteinfo'
import { contentForRobot } from './robotWebhook'
import { caretAtEnd, confirmed, editorHtml, GROUP, mountComposer, sends, service, signIn, type, type Wrapper } from '../composer.testing'

const ROBOT = 77
const WEBHOOK = `${siteinfo.baseUrl}/demo/robot/webhook`
const MEMBERS = [
  { uid: 7, name: '李四', alias: '老李' },
  { uid: 8, name: '王五', alias: '' },
  { uid: 9, name: '赵六', alias: '' },
  { uid: 10, name: '钱七', alias: '' },
  { uid: 11, name: '孙八', alias: '' },
]

async function groupWith(memberCount: number, robots = 1) {
  const me = await signIn()
  const members = [{ uid: me, name: '张三' }, ...MEMBERS.slice(0, memberCount)]
  await MemberService.insert(members.map((m) => ({ ...m, groupId: GROUP, type: 0, remove: 0 })))
  if (robots)
    await GroupRobotService.insert([{ id: ROBOT, name: '小助手', uid: 7, uuid: 'robot-uuid', groupId: GROUP, remove: 0, webhook: WEBHOOK }])
  bindSession({ token: () => 'session-token', reLogin: () => {} })
  return me
}

const mountGroup = () => mountComposer({ chatid: String(GROUP), chataction: '3' })

/** Types `before` and then "@" the way a keyboard does: the key press arms, the input follows. */
async function typeAt(
  wrapper: Wrapper,
  before: string,
  keys: { shiftKey?: boolean; keyCode: number; key?: string } = { shiftKey: true, keyCode: 50 },
) {
  const area = wrapper.find('.me-editor-area')
  await area.trigger('keydown', keys)
  await type(wrapper, `${before}@`)
  await flushPromises()
}

const panel = (wrapper: Wrapper) => wrapper.find('.symbol-group')
const titleOf = (body: Record<string, unknown> | null | undefined) => JSON.parse(String(body?.title))

describe('arming the panel', () => {
  it.each([
    ['Shift+2', { shiftKey: true, keyCode: 50 }, true],
    ['an input method key', { keyCode: 229 }, true],
    ['2 without Shift', { keyCode: 50, key: '2' }, false],
    ['AltGr+Q on a layout that types "@" there', { keyCode: 81, key: '@' }, true],
  ])('%s: panel shown %s', async (_, keys, shown) => {
    await groupWith(2)
    service()
    const wrapper = mountGroup()
    await typeAt(wrapper, 'hi ', keys)
    expect(panel(wrapper).exists()).toBe(shown)
    wrapper.unmount()
  })

  it('is not offered outside groups', async () => {
    await groupWith(2)
    service()
    const wrapper = mountComposer()
    await typeAt(wrapper, '')
    expect(panel(wrapper).exists()).toBe(false)
    wrapper.unmount()
  })

  it('closes once the "@" is gone', async () => {
    await groupWith(2)
    service()
    const wrapper = mountGroup()
    await typeAt(wrapper, '')
    expect(panel(wrapper).exists()).toBe(true)
    await type(wrapper, 'no at')
    expect(panel(wrapper).exists()).toBe(false)
    // Disarmed: a later "@" typed without the key press stays plain text.
    await type(wrapper, 'x@')
    await flushPromises()
    expect(panel(wrapper).exists()).toBe(false)
    wrapper.unmount()
  })

  it.each([
    [1, 80],
    [4, 200],
    [5, 240],
  ])('with %i members it sits %i px above the editor', async (count, px) => {
    await groupWith(count)
    service()
    const wrapper = mountGroup()
    await typeAt(wrapper, '')
    expect((panel(wrapper).element as HTMLElement).style.top).toBe(`-${px}px`)
    wrapper.unmount()
  })
})

describe('the panel', () => {
  it('lists "所有人" first, then the members with avatars, and searches by name or nickname', async () => {
    await groupWith(3)
    service()
    const wrapper = mountGroup()
    await typeAt(wrapper, '')
    const names = () => wrapper.findAll('.symbol-item').map((i) => i.text())
    expect(names()).toEqual(['所有人', '李四（老李）', '王五', '赵六'])
    expect(wrapper.find('.symbol-member img').attributes('src')).toBe(`${siteinfo.baseUrl}/file/zuno-user-icon/7`)
    await wrapper.find('.symbol-search').setValue('老李')
    expect(names()).toEqual(['李四（老李）'])
    await wrapper.findAll('.symbol-tab')[1].trigger('click')
    expect(names()).toEqual(['小助手'])
    expect(wrapper.find('.symbol-robot img').attributes('src')).toBe(`${siteinfo.baseUrl}/file/zuno-robot-logo/${ROBOT}`)
    await wrapper.find('.symbol-search').setValue('无')
    expect(names()).toEqual([])
    wrapper.unmount()
  })

  it('closes itself in a group without other members or robots', async () => {
    await groupWith(0, 0)
    service()
    const wrapper = mountGroup()
    await typeAt(wrapper, '')
    await flushPromises()
    expect(panel(wrapper).exists()).toBe(false)
    wrapper.unmount()
  })
})

describe('typing after the "@"', () => {
  const names = (wrapper: Wrapper) => wrapper.findAll('.symbol-item').map((i) => i.text())
  const key = (wrapper: Wrapper, key: string) => wrapper.find('.me-editor-area').trigger('keydown', { key })

  it.each([
    ['a name', '李', ['李四（老李）']],
    ['a nickname', '老', ['李四（老李）']],
    ['part of "所有人"', '所', ['所有人']],
    ['nothing yet', '', ['所有人', '李四（老李）', '王五', '赵六']],
  ])('filters by %s', async (_, typed, shown) => {
    await groupWith(3)
    service()
    const wrapper = mountGroup()
    await typeAt(wrapper, 'hi ')
    await type(wrapper, `hi @${typed}`)
    await flushPromises()
    expect(names(wrapper)).toEqual(shown)
    wrapper.unmount()
  })

  it.each([
    ['Enter picks the first match in place of what was typed', '王', [], 'hi @王五&nbsp;&nbsp;', { at: [8] }],
    ['arrows move the pick', '', ['ArrowDown', 'ArrowDown', 'ArrowUp'], 'hi @李四&nbsp;&nbsp;', { at: [7] }],
    ['the pick wraps around', '', ['ArrowUp'], 'hi @赵六&nbsp;&nbsp;', { at: [9] }],
  ])('%s, and never sends', async (_, typed, moves, html, title) => {
    await groupWith(3)
    const calls = service()
    const wrapper = mountGroup()
    await typeAt(wrapper, 'hi ')
    await type(wrapper, `hi @${typed}`)
    await flushPromises()
    for (const move of moves) await key(wrapper, move)
    await key(wrapper, 'Enter')
    expect(editorHtml(wrapper)).toBe(html)
    expect(panel(wrapper).exists()).toBe(false)
    await flushPromises()
    expect(sends(calls)).toEqual([])
    await key(wrapper, 'Enter')
    await confirmed()
    expect(titleOf(sends(calls)[0].body)).toEqual({ name: '张三', ...title })
    wrapper.unmount()
  })

  it('Escape closes the panel and keeps the text; Enter then sends it', async () => {
    await groupWith(3)
    const calls = service()
    const wrapper = mountGroup()
    await typeAt(wrapper, '')
    await type(wrapper, '@李')
    await flushPromises()
    await key(wrapper, 'Escape')
    expect(panel(wrapper).exists()).toBe(false)
    await type(wrapper, '@李四')
    await flushPromises()
    expect(panel(wrapper).exists()).toBe(false)
    expect(sends(calls)).toEqual([])
    await key(wrapper, 'Enter')
    await confirmed()
    expect(sends(calls)[0].body).toMatchObject({ content: '@李四', title: JSON.stringify({ name: '张三' }) })
    wrapper.unmount()
  })

  it.each([
    ['a name nobody has', '@无名'],
    ['a space after the name', '@李 '],
  ])('%s puts the panel away, and Enter sends', async (_, typed) => {
    await groupWith(3)
    const calls = service()
    const wrapper = mountGroup()
    await typeAt(wrapper, '')
    await type(wrapper, typed)
    await flushPromises()
    expect(panel(wrapper).exists()).toBe(false)
    await key(wrapper, 'Enter')
    await confirmed()
    expect(sends(calls)).toHaveLength(1)
    wrapper.unmount()
  })
})

describe('choosing and sending', () => {
  it.each([
    ['a member', 'member', 1, 'hi @王五&nbsp;&nbsp;', { at: [8] }],
    ['everyone', 'all', 0, 'hi @所有人&nbsp;&nbsp;', {}],
  ])('%s: inserted after the "@" and carried in the title', async (_, kind, index, html, title) => {
    await groupWith(3)
    const calls = service()
    const wrapper = mountGroup()
    await typeAt(wrapper, 'hi ')
    const items = wrapper.findAll(kind === 'all' ? '.symbol-all' : '.symbol-member')
    await items[index].trigger('click')
    expect(editorHtml(wrapper)).toBe(html)
    expect(panel(wrapper).exists()).toBe(false)
    await wrapper.find('.composer-send').trigger('click')
    await confirmed()
    expect(titleOf(sends(calls)[0].body)).toEqual({ name: '张三', ...title })
    wrapper.unmount()
  })

  it('the panel stays shut while the last "@" is a chosen mention; a new "@" opens it', async () => {
    await groupWith(3)
    service()
    const wrapper = mountGroup()
    await typeAt(wrapper, '')
    await wrapper.findAll('.symbol-member')[0].trigger('click')
    await typeAt(wrapper, '@李四&nbsp;&nbsp;x')
    expect(editorHtml(wrapper)).toBe('@李四&nbsp;&nbsp;x@')
    expect(panel(wrapper).exists()).toBe(true)
    await wrapper.find('.me-editor-area').trigger('keydown', { key: '@', shiftKey: true, keyCode: 50 })
    await type(wrapper, '@李四&nbsp;&nbsp;x')
    expect(panel(wrapper).exists()).toBe(false)
    wrapper.unmount()
  })

  it('a mention whose name was deleted is dropped from the title', async () => {
    await groupWith(3)
    const calls = service()
    const wrapper = mountGroup()
    await typeAt(wrapper, '')
    await wrapper.findAll('.symbol-member')[0].trigger('click')
    await type(wrapper, '@李 plain')
    await wrapper.find('.composer-send').trigger('click')
    await confirmed()
    expect(titleOf(sends(calls)[0].body)).toEqual({ name: '张三' })
    wrapper.unmount()
  })

  it('a robot replaces what was typed, is named in robotAt and hears about the message on its webhook without our token', async () => {
    await groupWith(2)
    const calls = service()
    const wrapper = mountGroup()
    await typeAt(wrapper, 'typed before ')
    await wrapper.findAll('.symbol-tab')[1].trigger('click')
    await wrapper.find('.symbol-robot').trigger('click')
    expect(editorHtml(wrapper)).toBe('@小助手&nbsp;&nbsp;')
    caretAtEnd(wrapper)
    await type(wrapper, `${editorHtml(wrapper)}今天天气`)
    await wrapper.find('.composer-send').trigger('click')
    await confirmed()
    const [sent] = sends(calls)
    expect(sent.headers['access-token']).toBe('session-token')
    expect(titleOf(sent.body)).toEqual({ name: '张三', robotAt: [ROBOT] })
    const hook = await expect
      .poll(() => calls.find((c) => c.url === WEBHOOK))
      .toBeDefined()
      .then(() => calls.find((c) => c.url === WEBHOOK)!)
    expect(hook.body).toEqual({ uuid: 'robot-uuid', messageId: 9000, content: '今天天气' })
    expect(hook.headers['access-token']).toBeUndefined()
    wrapper.unmount()
  })

  it('a refused send does not reach the robot', async () => {
    await groupWith(2)
    const calls = service({ offline: true })
    const wrapper = mountGroup()
    await typeAt(wrapper, '')
    await wrapper.findAll('.symbol-tab')[1].trigger('click')
    await wrapper.find('.symbol-robot').trigger('click')
    await wrapper.find('.composer-send').trigger('click')
    await confirmed()
    await flushPromises()
    expect(calls.filter((c) => c.url === WEBHOOK)).toEqual([])
    wrapper.unmount()
  })
})

describe('"@" from an avatar menu', () => {
  it.each([
    ['a member', '3', 8, '王五', { at: [8] }, false],
    ['a robot', '4', ROBOT, '小助手', { robotAt: [ROBOT] }, true],
  ])('%s is inserted at the cursor and mentioned', async (_, action, id, name, title, hook) => {
    await groupWith(3)
    const calls = service()
    const wrapper = mountGroup()
    await type(wrapper, '你好 ')
    bus.emit('clickAt', { type: action, data: { id, name, groupId: GROUP } })
    bus.emit('clickAt', { type: action, data: { id: 9, name: '赵六', groupId: GROUP + 1 } })
    await flushPromises()
    expect(editorHtml(wrapper)).toBe(`你好 @${name}&nbsp;&nbsp;`)
    await wrapper.find('.composer-send').trigger('click')
    await confirmed()
    await flushPromises()
    expect(titleOf(sends(calls)[0].body)).toEqual({ name: '张三', ...title })
    expect(calls.some((c) => c.url === WEBHOOK)).toBe(hook)
    wrapper.unmount()
  })
})

describe('what the robot is told', () => {
  it.each([
    ['the mention in front', '@小助手\t\t你好', '小助手', '你好'],
    ['only the first mention', '前 @小助手\t\t后 @小助手\t\t', '小助手', '前 后 @小助手\t\t'],
    ['a name without its gap stays', '@小助手你好', '小助手', '@小助手你好'],
    ['a name with markup characters, as the editor escaped it', '@a&lt;b\t\tx', 'a<b', 'x'],
  ])('%s', (_, content, name, told) => {
    expect(contentForRobot(content, name)).toBe(told)
  })
})
