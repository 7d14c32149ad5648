import { describe, expect, it } from 'vitest'
import { transition, type CallEvent, type CallPhase, type CallStep } from './callState'

const PHASES: CallPhase[] = ['Idle', 'Dialling', 'Ringing', 'Accepted', 'Negotiating', 'Connected', 'Closing']

const e = (type: CallEvent['type']) => ({ type }) as CallEvent
const me = (how: 'hangup' | 'reject' | 'cancel'): CallStep => ({ to: 'Closing', end: { by: 'me', how } })

describe('call state machine', () => {
  it.each<[string, CallPhase, CallEvent, CallStep]>([
    ['a local start dials', 'Idle', e('start'), { to: 'Dialling' }],
    ['an invitation rings', 'Idle', e('incoming'), { to: 'Ringing' }],
    ['the acceptance makes the caller negotiate', 'Dialling', e('accepted'), { to: 'Negotiating' }],
    ['accept pressed', 'Ringing', e('acceptPressed'), { to: 'Accepted' }],
    ['the offer keeps the callee accepted', 'Accepted', e('offer'), { to: 'Accepted' }],
    ['media reaches the caller', 'Negotiating', e('remoteMedia'), { to: 'Connected' }],
    ['media reaches the callee', 'Accepted', e('remoteMedia'), { to: 'Connected' }],
    ['hang-up while dialling cancels', 'Dialling', e('hangUpPressed'), me('cancel')],
    ['hang-up while negotiating cancels', 'Negotiating', e('hangUpPressed'), me('cancel')],
    ['hang-up while ringing rejects', 'Ringing', e('hangUpPressed'), me('reject')],
    ['hang-up after accepting, before media, rejects', 'Accepted', e('hangUpPressed'), me('reject')],
    ['hang-up once connected hangs up', 'Connected', e('hangUpPressed'), me('hangup')],
    ['no media while dialling cancels', 'Dialling', e('mediaFailed'), me('cancel')],
    ['no media while ringing rejects', 'Ringing', e('mediaFailed'), me('reject')],
    ['the ring timeout cancels', 'Dialling', e('ringTimeout'), me('cancel')],
    [
      'answered elsewhere',
      'Ringing',
      { type: 'elsewhere', how: 'otherAccept' },
      { to: 'Closing', end: { by: 'elsewhere', how: 'otherAccept' } },
    ],
    ['closed', 'Closing', e('closed'), { to: 'Idle' }],
  ])('%s', (_case, from, event, step) => {
    expect(transition(from, event)).toEqual(step)
  })

  it.each(['Dialling', 'Ringing', 'Accepted', 'Negotiating', 'Connected'] as CallPhase[])(
    "the peer can end the call from %s, and the record is the peer's",
    (from) => {
      for (const how of ['handleUp', 'cancelCall', 'rejectCall', 'busyCall'] as const) {
        expect(transition(from, { type: 'peerEnded', how })).toEqual({ to: 'Closing', end: { by: 'peer', how } })
      }
    },
  )

  // Everything not in the table is dropped: no step, the phase stays.
  it.each<[CallEvent, CallPhase[]]>([
    [e('start'), ['Idle']],
    [e('incoming'), ['Idle']],
    [e('accepted'), ['Dialling']],
    [e('acceptPressed'), ['Ringing']],
    [e('offer'), ['Accepted']],
    [e('remoteMedia'), ['Accepted', 'Negotiating']],
    [e('hangUpPressed'), ['Dialling', 'Ringing', 'Accepted', 'Negotiating', 'Connected']],
    [e('mediaFailed'), ['Dialling', 'Ringing', 'Accepted']],
    [e('ringTimeout'), ['Dialling']],
    [{ type: 'elsewhere', how: 'otherReject' }, ['Ringing']],
    [{ type: 'peerEnded', how: 'handleUp' }, ['Dialling', 'Ringing', 'Accepted', 'Negotiating', 'Connected']],
    [e('closed'), ['Closing']],
  ])('%j moves only from %j', (event, from) => {
    const moving = PHASES.filter((phase) => transition(phase, event) !== null)
    expect(moving).toEqual(from)
  })
})
