import 'fake-indexeddb/auto'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { DepartmentMemberService, GroupService, UserService } from '@/db'
import { freshDatabase } from '@/db/database.testing'
import { store } from '@/shell/store'
import UserList from './UserList.vue'

// The picker over a real local database: who is listed, in which order, and what "确定" hands over.

async function people() {
  const me = await freshDatabase()
  store.commit('user/SET_USER', { id: me, name: '张三', telephone: '' })
  store.commit('user/SET_ALIAS', { 12: '老王' })
  await UserService.insert([
    { id: me, name: '张三', disturb: 0, remove: 0 },
    { id: 11, name: '李四', disturb: 0, remove: 0 },
    { id: 12, name: '王五', disturb: 0, remove: 0 },
    { id: 13, name: 'Tom', alias: '阿汤', disturb: 0, remove: 0 },
    { id: 14, name: '赵六', disturb: 0, remove: 1 },
    { id: 15, name: 'amy', disturb: 0, remove: 0, organizationId: 1 },
  ])
  await DepartmentMemberService.insert([
    { id: 1, uid: 15, departmentId: 2, organizationId: 1, organizationName: 'Lumo', departName: '研发部', title: '工程师', remove: 0 },
    { id: 2, uid: 15, departmentId: 3, organizationId: 1, organizationName: 'Lumo', departName: '市场部', title: '顾问', remove: 0 },
  ])
  await GroupService.insert([
    { id: 50, uid: 11, name: '项目组', disturb: 0, remove: 0 },
    { id: 51, uid: 11, name: '旧群', disturb: 0, remove: 1 },
    { id: 52, uid: 11, name: 'Alpha', disturb: 0, remove: 0 },
  ])
  return me
}

async function open(isForward: boolean) {
  const wrapper = mount(UserList, { props: { modelValue: true, isForward }, attachTo: document.body })
  await vi.waitFor(() => expect(document.querySelectorAll('.el-dialog .picker-item').length).toBeGreaterThan(0))
  return wrapper
}

const dialog = () => document.querySelector('.el-dialog')!
/** Section, letter and item lines of the list, in display order. */
const lines = () =>
  [...dialog().querySelectorAll('.picker-section, .picker-letter, .picker-item')].map((el) =>
    el.classList.contains('picker-item')
      ? `${el.getAttribute('data-type')}:${el.querySelector('.picker-name')!.textContent}${
          el.querySelector('.picker-detail') ? ` (${el.querySelector('.picker-detail')!.textContent})` : ''
        }`
      : `[${el.textContent}]`,
  )
const item = (type: string, id: number) => dialog().querySelector<HTMLElement>(`.picker-item[data-type="${type}"][data-id="${id}"]`)!
const button = (text: string) => [...dialog().querySelectorAll('button')].find((b) => b.textContent?.trim() === text)!

async function search(text: string) {
  const input = dialog().querySelector<HTMLInputElement>('.picker-search')!
  input.value = text
  input.dispatchEvent(new Event('input'))
  await flushPromises()
}

afterEach(() => {
  document.body.innerHTML = ''
  store.commit('user/SET_ALIAS', {})
})

describe('the user picker', () => {
  it('forward mode: groups first, then users in letter groups by alias or name, without me or removed entries', async () => {
    await people()
    const wrapper = await open(true)
    expect(dialog().querySelector('.el-dialog__title')!.textContent).toBe('发送给')
    expect(lines()).toEqual([
      '[群组]',
      'group:项目组',
      'group:Alpha',
      '[通讯录]',
      '[a]',
      'chat:阿汤',
      'chat:amy (Lumo-研发部-工程师)',
      '[l]',
      'chat:老王',
      'chat:李四',
    ])
    wrapper.unmount()
  })

  it('card mode lists users only, under "选择联系人"', async () => {
    await people()
    const wrapper = await open(false)
    expect(dialog().querySelector('.el-dialog__title')!.textContent).toBe('选择联系人')
    expect(lines().filter((l) => l.startsWith('group:') || l.startsWith('[群组') || l.startsWith('[通讯录'))).toEqual([])
    expect(lines().filter((l) => l.startsWith('chat:'))).toHaveLength(4)
    wrapper.unmount()
  })

  it.each([
    ['项目', ['[群组]', 'group:项目组']],
    ['alp', ['[群组]', 'group:Alpha']],
    ['TOM', ['[通讯录]', '[a]', 'chat:阿汤']],
    ['阿汤', ['[通讯录]', '[a]', 'chat:阿汤']],
    ['老王', ['[通讯录]', '[l]', 'chat:老王']],
    ['王五', ['[通讯录]', '[l]', 'chat:老王']],
    ['没有这个人', []],
  ])('search "%s" filters groups by name and users by name or alias', async (text, expected) => {
    await people()
    const wrapper = await open(true)
    await search(text)
    expect(lines()).toEqual(expected)
    wrapper.unmount()
  })

  it('a click toggles, the side list removes, and "确定" hands over the picks with their type and closes', async () => {
    await people()
    const wrapper = await open(true)
    item('chat', 11).click()
    item('group', 50).click()
    item('chat', 13).click()
    item('chat', 13).click()
    item('chat', 12).click()
    await flushPromises()
    const chosen = () => [...dialog().querySelectorAll('.picker-chosen .picker-name')].map((el) => el.textContent)
    expect(chosen()).toEqual(['李四', '项目组', '老王'])
    dialog().querySelector<HTMLButtonElement>('.picker-chosen[data-id="12"] .picker-remove')!.click()
    await flushPromises()
    expect(chosen()).toEqual(['李四', '项目组'])
    expect(item('chat', 12).classList.contains('is-picked')).toBe(false)

    button('确定').click()
    await flushPromises()
    expect(wrapper.emitted('handleSure')).toEqual([
      [
        [
          expect.objectContaining({ id: 11, name: '李四', type: 'chat' }),
          expect.objectContaining({ id: 50, name: '项目组', type: 'group' }),
        ],
      ],
    ])
    expect(wrapper.emitted('update:modelValue')).toEqual([[false]])
    wrapper.unmount()
  })

  it('"确定" without a pick reports an empty choice and stays open', async () => {
    await people()
    const wrapper = await open(false)
    button('确定').click()
    await flushPromises()
    expect(wrapper.emitted('handleSure')).toEqual([[[]]])
    expect(wrapper.emitted('update:modelValue')).toBeUndefined()
    wrapper.unmount()
  })

  it('opens again with a fresh selection and search', async () => {
    await people()
    const wrapper = await open(true)
    item('chat', 11).click()
    await search('李')
    await wrapper.setProps({ modelValue: false })
    await wrapper.setProps({ modelValue: true })
    await vi.waitFor(() => expect(dialog().querySelectorAll('.picker-item').length).toBeGreaterThan(0))
    expect(dialog().querySelectorAll('.picker-chosen')).toHaveLength(0)
    expect(dialog().querySelector<HTMLInputElement>('.picker-search')!.value).toBe('')
    wrapper.unmount()
  })
})
