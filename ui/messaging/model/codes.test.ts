import { describe, expect, it } from 'vitest'
import { chatType } from './chatType'
import { isCallRecordAction, isGroupAction, isNoticeAction, isRecallAction, recallActionFor } from './codes'

describe('the action vocabulary', () => {
  // A group conversation is opened by a member's message ("3") and by a robot's ("4") alike.
  it.each([
    ['0', false, 'chat'],
    ['2', false, 'system'],
    ['3', true, 'group'],
    ['4', true, 'group'],
    ['200', false, 'official'],
    ['310', false, 'group'],
    ['109', false, 'chat'],
  ])('action %s: a group conversation %s, a message of type %s', (action, group, type) => {
    expect([isGroupAction(action), chatType({ action })]).toEqual([group, type])
  })

  it('numbers and texts name the same codes', () => {
    expect([isGroupAction(4), isRecallAction(310), isRecallAction('101'), isNoticeAction(106), isNoticeAction('305')]).toEqual([
      true,
      true,
      true,
      true,
      false,
    ])
  })

  it.each([
    ['0', '101'],
    ['3', '310'],
    ['4', '310'],
  ])('a recall in a conversation of action %s is recorded as %s', (conversation, recall) => {
    expect(recallActionFor(conversation)).toBe(recall)
  })

  it.each([
    ['900', true],
    ['905', true],
    ['910', false],
    ['911', false],
    ['931', true],
    ['899', false],
  ])('action %s leaves a call record: %s', (action, record) => {
    expect(isCallRecordAction(action)).toBe(record)
  })
})
