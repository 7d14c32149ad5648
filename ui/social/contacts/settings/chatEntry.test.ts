import { describe, expect, it } from 'vitest'
import { entryOf, switchesOf } from './chatEntry'

const entries = [
  { id: 1, type: 'group', sender: 5, top: 1, disturb: 1 },
  { id: 2, type: 'chat', sender: 5, top: 0, disturb: 1 },
  { id: 3, type: 'chat', sender: 6, top: 1, disturb: 0 },
]

describe('chat settings switches', () => {
  it.each([
    ['the peer entry, not a group of the same id', 5, { silenced: true, pinned: false }],
    ['a pinned peer', 6, { silenced: false, pinned: true }],
    ['no entry: silenced as the user row says, not pinned', 7, { silenced: true, pinned: false }],
  ])('%s', (_what, peer, expected) => {
    expect(switchesOf(entryOf(entries, peer), { id: peer, disturb: 1 })).toEqual(expected)
  })
})
