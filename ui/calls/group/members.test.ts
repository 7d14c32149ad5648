import { describe, expect, it } from 'vitest'
import { membersFromContent, togglePick, type PickState } from './members'

const ids = (n: number, from = 100) => Array.from({ length: n }, (_, i) => from + i)

describe('the picker lets the call grow to nine', () => {
  it.each([
    // [case, in the call, already picked, allowed]
    ['a new call from a chat group: the eighth pick makes nine with the initiator', 1, 7, true],
    ['a new call: a ninth pick would make ten', 1, 8, false],
    ['adding to a call of five: a fourth pick makes nine', 5, 3, true],
    ['adding to a call of five: a fifth pick would make ten', 5, 4, false],
    ['adding to a full call', 9, 0, false],
  ])('%s', (_name, inCallCount, pickedCount, allowed) => {
    const state: PickState = { picked: ids(pickedCount), inCall: new Set(ids(inCallCount, 1)), inCallCount }
    const result = togglePick(state, 999)
    expect(result.refusal).toBe(allowed ? null : '最多只能邀请9个成员')
    expect(result.picked.includes(999)).toBe(allowed)
  })

  it('at the limit a picked user can be put back, after which another pick succeeds', () => {
    const full: PickState = { picked: ids(8), inCall: new Set([1]), inCallCount: 1 }
    const removed = togglePick(full, 103)
    expect(removed).toEqual({ picked: ids(8).filter((id) => id !== 103), refusal: null })
    const again = togglePick({ ...full, picked: removed.picked }, 999)
    expect(again.refusal).toBeNull()
    expect(again.picked).toHaveLength(8)
  })

  it('users already in the call stay marked: a click neither picks nor refuses them', () => {
    const state: PickState = { picked: [], inCall: new Set([1, 2]), inCallCount: 2 }
    expect(togglePick(state, 2)).toEqual({ picked: [], refusal: null })
  })
})

describe('an invitation names its members', () => {
  it.each([
    ['JSON text, keys in ascending id order', '{"12":"王五","3":"张三","7":"李四"}', [3, 7, 12]],
    ['an object', { 5: '赵六', 2: '李四' }, [2, 5]],
    ['not JSON', 'oops', []],
    ['ids that are not user ids are left out', '{"x":"?","0":"零","4":"钱七"}', [4]],
  ])('%s', (_name, content, uids) => {
    expect(membersFromContent(content).map((m) => m.uid)).toEqual(uids)
  })
})
