import { describe, expect, it } from 'vitest'
import { isCurrentConversation } from './current'

describe('current conversation', () => {
  it.each([
    [{ action: '0', sender: '7' }, { id: 7, action: '0' }, true],
    [{ action: '0', sender: '7' }, { id: '8', action: '0' }, false],
    [{ action: '0', sender: '7' }, {}, false],
    [{ action: '3', sender: '50' }, { id: '50', action: '3' }, true],
    [{ action: '4', sender: '50' }, { id: '50', action: '3' }, false],
    [{ action: '4', sender: '50' }, { id: '50', action: '4' }, true],
    [{ action: '200', sender: '30' }, { id: '30', action: '200' }, true],
    [{ action: '2', sender: '0' }, { id: '0', action: '2' }, false],
    [{ action: '0', sender: '7' }, { id: '7', action: '200' }, false],
  ])('%j with the page on %j: %s', (message, route, current) => {
    expect(isCurrentConversation(message, route)).toBe(current)
  })
})
