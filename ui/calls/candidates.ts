// ICE candidates on the wire: the caller sends the standard JSON form, the callee an object with the
// line twice and the adapter type first; either side reads both forms, as text or as an object.

export function callerCandidate(init: RTCIceCandidateInit): string {
  return JSON.stringify(init)
}

export function calleeCandidate(init: RTCIceCandidateInit): string {
  const { candidate = '', ...rest } = init
  const sdp = candidate.includes('candidate') ? candidate : `candidate:${candidate}`
  return JSON.stringify({ sdp, candidate, adapterType: 'UNKNOWN', ...rest })
}

const text = (v: unknown): string | undefined => (typeof v === 'string' ? v : undefined)

/** The candidate a peer sent, or null when `content` holds none. */
export function candidateFrom(content: unknown): RTCIceCandidateInit | null {
  let value = content
  if (typeof content === 'string') {
    try {
      value = JSON.parse(content)
    } catch {
      return null
    }
  }
  if (!value || typeof value !== 'object') return null
  const fields = value as Record<string, unknown>
  const candidate = text(fields.candidate) ?? text(fields.sdp)
  if (!candidate) return null
  const index = fields.sdpMLineIndex
  return {
    candidate,
    sdpMid: text(fields.sdpMid) ?? null,
    sdpMLineIndex: typeof index === 'number' ? index : index === undefined || index === null || index === '' ? null : Number(index),
    usernameFragment: text(fields.usernameFragment) ?? null,
  }
}
