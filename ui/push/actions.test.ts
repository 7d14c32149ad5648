import { describe, expect, it } from 'vitest'
import { needsAcknowledge, routeOf, type PushRoute } from './actions'

describe('acknowledgement rule', () => {
  const notAcknowledged = ['999', '902', '905', '909', '912', '920', '927', '931', '108', '109', '320', '321']
  const acknowledged = [
    '0',
    '2',
    '3',
    '4',
    '100',
    '101',
    '107',
    '200',
    '300',
    '319',
    '322',
    '500',
    '900',
    '901',
    '910',
    '911',
    '998',
    '102',
    '306',
    '932',
    '',
  ]

  it.each(notAcknowledged)('"%s" is not acknowledged', (action) => {
    expect(needsAcknowledge(action)).toBe(false)
  })

  it.each(acknowledged)('"%s" is acknowledged', (action) => {
    expect(needsAcknowledge(action)).toBe(true)
  })
})

describe('routing by action family', () => {
  const cases: [string, PushRoute][] = [
    ['999', 'signedInElsewhere'],
    ['998', 'accountDisabled'],
    ['0', 'chatMessage'],
    ['2', 'chatMessage'],
    ['3', 'chatMessage'],
    ['4', 'chatMessage'],
    ['1', 'none'],
    ['100', 'event'],
    ['108', 'event'],
    ['109', 'ownMessageCopy'],
    ['199', 'event'],
    ['200', 'officialMessage'],
    ['204', 'event'],
    ['300', 'event'],
    ['320', 'ownMessageCopy'],
    ['321', 'event'],
    ['406', 'event'],
    ['500', 'moment'],
    ['599', 'moment'],
    ['600', 'none'],
    ['899', 'none'],
    ['900', 'call'],
    ['927', 'call'],
    ['997', 'call'],
    // text comparison: two-digit codes sort inside the three-digit ranges
    ['15', 'event'],
    ['25', 'event'],
    ['5', 'none'],
    ['9', 'none'],
    ['1000', 'event'],
    ['', 'none'],
  ]
  it.each(cases)('"%s" → %s', (action, route) => {
    expect(routeOf(action)).toBe(route)
  })
})
