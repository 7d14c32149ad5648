import { describe, expect, it } from 'vitest'
import { calleeCandidate, candidateFrom, callerCandidate } from './candidates'

const LINE = 'candidate:842163049 1 udp 1677729535 203.0.113.4 50001 typ srflx raddr 10.0.0.2 rport 50001'

describe('candidates on the wire', () => {
  it('the callee form puts sdp, candidate and adapterType first and "candidate:" before a bare line', () => {
    expect(calleeCandidate({ candidate: LINE, sdpMid: '0', sdpMLineIndex: 0, usernameFragment: 'uf' })).toBe(
      JSON.stringify({ sdp: LINE, candidate: LINE, adapterType: 'UNKNOWN', sdpMid: '0', sdpMLineIndex: 0, usernameFragment: 'uf' }),
    )
    const bare = '1 1 udp 1 10.0.0.2 9 typ host'
    expect(JSON.parse(calleeCandidate({ candidate: bare })).sdp).toBe(`candidate:${bare}`)
  })

  it.each<[string, unknown, RTCIceCandidateInit | null]>([
    [
      'the caller form as text',
      callerCandidate({ candidate: LINE, sdpMid: '0', sdpMLineIndex: 0 }),
      { candidate: LINE, sdpMid: '0', sdpMLineIndex: 0, usernameFragment: null },
    ],
    [
      'the callee form as text',
      calleeCandidate({ candidate: LINE, sdpMid: '1', sdpMLineIndex: 1, usernameFragment: 'u' }),
      { candidate: LINE, sdpMid: '1', sdpMLineIndex: 1, usernameFragment: 'u' },
    ],
    [
      'an object, the index as text',
      { candidate: LINE, sdpMid: 'audio', sdpMLineIndex: '2' },
      { candidate: LINE, sdpMid: 'audio', sdpMLineIndex: 2, usernameFragment: null },
    ],
    ['only the sdp field', { sdp: LINE, sdpMLineIndex: 0 }, { candidate: LINE, sdpMid: null, sdpMLineIndex: 0, usernameFragment: null }],
    ['no JSON', 'candidate:garbage{', null],
    ['no line', '{"sdpMid":"0"}', null],
    ['nothing', '', null],
  ])('reads %s', (_case, content, expected) => {
    expect(candidateFrom(content)).toEqual(expected)
  })
})
