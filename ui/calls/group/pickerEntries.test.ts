import { describe, expect, it } from 'vitest'
import { callPickEntries, callPickSections, pickerTitle } from './pickerEntries'

const lines = new Map([[7, '研发部-工程师']])

describe('who the call picker offers', () => {
  it('a chat group: members by uid, their group nickname shown, the service sent their own name, me left out', () => {
    const rows = [
      { uid: 1, name: '张三' },
      { uid: 7, name: '李四', alias: '老李' },
      { uid: 7, name: '李四' },
      { uid: 9, name: '孙八' },
    ]
    expect(callPickEntries(rows, true, 1, {}, lines)).toEqual([
      { uid: 7, name: '李四', label: '老李', line: '研发部-工程师' },
      { uid: 9, name: '孙八', label: '孙八', line: '' },
    ])
  })

  it('friends: by id, my alias for them shown', () => {
    expect(callPickEntries([{ id: 7, name: '李四' }], false, 1, { 7: '小李' }, lines)).toEqual([
      { uid: 7, name: '李四', label: '小李', line: '研发部-工程师' },
    ])
  })

  it('the search box matches the shown name or the own name', () => {
    const entries = callPickEntries(
      [
        { id: 7, name: '李四' },
        { id: 8, name: '王五' },
      ],
      false,
      1,
      { 7: '小李' },
      lines,
    )
    const found = (text: string) => callPickSections(entries, text).flatMap((s) => s.items.map((e) => e.uid))
    expect([found('小李'), found('李四'), found('王'), found('')]).toEqual([[7], [7], [8], [8, 7]])
  })

  it.each([
    [5, '选择群成员'],
    [null, '选择联系人'],
  ])('titled for group %s: %s', (groupId, title) => {
    expect(pickerTitle(groupId)).toBe(title)
  })
})
