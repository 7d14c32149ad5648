import { describe, expect, it } from 'vitest'
import type { Feature } from '@/shell/features'
import type { Relation } from '../relations'
import { cardActions } from './cardActions'

const all = () => true
const none = () => false
const only = (feature: Feature) => (f: Feature) => f === feature

describe('user card buttons', () => {
  it.each<[Relation, boolean, (f: Feature) => boolean, string[]]>([
    ['friend', false, all, ['moments', 'video', 'voice', 'message']],
    ['both', false, all, ['moments', 'video', 'voice', 'message']],
    ['colleague', false, all, ['moments', 'addFriend', 'video', 'voice', 'message']],
    ['stranger', false, all, ['addFriend']],
    ['friend', false, none, ['message']],
    ['colleague', false, none, ['addFriend', 'message']],
    ['stranger', false, none, ['addFriend']],
    ['friend', false, only('calls'), ['video', 'voice', 'message']],
    ['both', false, only('moments'), ['moments', 'message']],
    ['friend', true, all, []],
    ['stranger', true, all, []],
  ])('%s (own card: %s)', (relation, own, isLanded, expected) => {
    expect(cardActions(relation, own, isLanded)).toEqual(expected)
  })
})
