import { describe, expect, it } from 'vitest'
import { isViewed } from './viewed'

describe('the conversation a message belongs to is viewed', () => {
  it.each([
    ['same peer and action', { id: '7', action: '0' }, { action: '0', sender: 7 }, false, true],
    ['route ids arrive as text, senders as numbers', { id: 7, action: 0 }, { action: '0', sender: '7' }, false, true],
    ['another peer', { id: '8', action: '0' }, { action: '0', sender: 7 }, false, false],
    ['same id, another kind', { id: '7', action: '3' }, { action: '0', sender: 7 }, false, false],
    ['no conversation open', {}, { action: '0', sender: 7 }, false, false],
    ['robot message in its open group, by id only', { id: '5', action: '3' }, { action: '4', sender: 5 }, true, true],
    ['robot message without the robot rule', { id: '5', action: '3' }, { action: '4', sender: 5 }, false, false],
    ['robot rule still needs the group id', { id: '6', action: '3' }, { action: '4', sender: 5 }, true, false],
    ['system conversation', { id: '0', action: '2' }, { action: '2', sender: 0 }, false, true],
  ])('%s', (_, route, message, robotRule, expected) => {
    expect(isViewed(message, route, robotRule)).toBe(expected)
  })
})
