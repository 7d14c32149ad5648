// The full mesh of a group call: one peer connection per other participant, each carrying every
// local track. Who offers is decided by the call window (the one in the call earlier offers);
// this keeps the connections, the candidates that come early and the rare crossed offers.
import { candidateFrom } from '../candidates'

export interface MeshDeps {
  createPeer(): RTCPeerConnection
  sendOffer(uid: number, sdp: string): void
  sendAnswer(uid: number, sdp: string): void
  sendCandidate(uid: number, candidate: RTCIceCandidateInit): void
  /** The first remote stream of a member (later tracks join it). */
  onStream(uid: number, stream: MediaStream): void
  report(what: string, e: unknown): void
}

interface Link {
  peer: RTCPeerConnection
  remoteDescribed: boolean
  pending: RTCIceCandidateInit[]
  stream: MediaStream | null
  /** An offer was made or taken on it. */
  negotiated: boolean
}

export class Mesh {
  private readonly links = new Map<number, Link>()
  private local: MediaStream | null = null
  private closed = false

  constructor(
    private readonly me: number,
    private readonly deps: MeshDeps,
  ) {}

  /** The local media every connection sends. */
  setLocalStream(stream: MediaStream): void {
    this.local = stream
  }

  has(uid: number): boolean {
    return this.links.has(uid)
  }

  /** Whether an offer went either way on the connection to `uid`. */
  negotiated(uid: number): boolean {
    return this.links.get(uid)?.negotiated ?? false
  }

  /** The members a connection exists to, in the order they were made. */
  peers(): number[] {
    return [...this.links.keys()]
  }

  /** The connection to `uid`, made (with every local track) when there is none. */
  connect(uid: number): RTCPeerConnection | null {
    if (this.closed || uid === this.me) return null
    const existing = this.links.get(uid)
    if (existing) return existing.peer
    const peer = this.deps.createPeer()
    const link: Link = { peer, remoteDescribed: false, pending: [], stream: null, negotiated: false }
    this.links.set(uid, link)
    for (const track of this.local?.getTracks() ?? []) peer.addTrack(track, this.local!)
    peer.ontrack = (event) => this.onTrack(uid, link, event)
    peer.onicecandidate = (event) => {
      if (event.candidate?.candidate && this.links.get(uid) === link) this.deps.sendCandidate(uid, event.candidate.toJSON())
    }
    return peer
  }

  /** Offers to `uid` on its connection (made when missing). */
  async offer(uid: number): Promise<void> {
    const peer = this.connect(uid)
    if (!peer) return
    this.links.get(uid)!.negotiated = true
    try {
      const offer = await peer.createOffer()
      if (!this.current(uid, peer)) return
      await peer.setLocalDescription(offer)
      if (this.current(uid, peer)) this.deps.sendOffer(uid, peer.localDescription?.sdp ?? offer.sdp ?? '')
    } catch (e) {
      this.deps.report('群通话提议生成失败', e)
    }
  }

  /**
   * Answers an offer from `uid`; dropped when no connection to it exists. When both sides offered at
   * once, the one with the lower user id keeps its offer and the other takes the peer's instead.
   */
  async answer(uid: number, sdp: string): Promise<boolean> {
    let link = this.links.get(uid)
    if (!link) return false
    link.negotiated = true
    try {
      if (link.peer.signalingState === 'have-local-offer') {
        if (this.me < uid) return false
        link = await this.withoutOwnOffer(uid, link)
      }
      const { peer } = link
      await peer.setRemoteDescription({ type: 'offer', sdp })
      if (!this.current(uid, peer)) return false
      link.remoteDescribed = true
      this.flush(link)
      const answer = await peer.createAnswer()
      if (!this.current(uid, peer)) return false
      await peer.setLocalDescription(answer)
      if (!this.current(uid, peer)) return false
      this.deps.sendAnswer(uid, peer.localDescription?.sdp ?? answer.sdp ?? '')
      return true
    } catch (e) {
      this.deps.report('群通话提议无法应用', e)
      return false
    }
  }

  /** The answer to an offer of ours; anything else is dropped. */
  async applyAnswer(uid: number, sdp: string): Promise<void> {
    const link = this.links.get(uid)
    if (!link || link.peer.signalingState !== 'have-local-offer') return
    try {
      await link.peer.setRemoteDescription({ type: 'answer', sdp })
      link.remoteDescribed = true
      this.flush(link)
    } catch (e) {
      this.deps.report('群通话应答无法应用', e)
    }
  }

  /** A member's candidate: applied, kept until its description is, or dropped without a connection. */
  addCandidate(uid: number, content: unknown): void {
    const link = this.links.get(uid)
    const candidate = candidateFrom(content)
    if (!link || !candidate) return
    if (!link.remoteDescribed) link.pending.push(candidate)
    else link.peer.addIceCandidate(candidate).catch((e: unknown) => this.deps.report('群通话候选地址无法应用', e))
  }

  /** Closes the connection to one member (it left, declined or was not reached). */
  drop(uid: number): void {
    const link = this.links.get(uid)
    if (!link) return
    this.links.delete(uid)
    closePeer(link.peer)
  }

  closeAll(): void {
    this.closed = true
    for (const uid of [...this.links.keys()]) this.drop(uid)
  }

  // Takes back our own offer; an engine that cannot roll back (the desktop host's) gets a fresh
  // connection to the member instead, which then answers the member's offer.
  private async withoutOwnOffer(uid: number, link: Link): Promise<Link> {
    try {
      await link.peer.setLocalDescription({ type: 'rollback' })
      return link
    } catch (e) {
      if (this.links.get(uid) !== link) throw e
      this.drop(uid)
      this.connect(uid)
      const fresh = this.links.get(uid)
      if (!fresh) throw e
      fresh.negotiated = true
      return fresh
    }
  }

  private current(uid: number, peer: RTCPeerConnection): boolean {
    return this.links.get(uid)?.peer === peer
  }

  private flush(link: Link): void {
    for (const candidate of link.pending.splice(0)) {
      link.peer.addIceCandidate(candidate).catch((e: unknown) => this.deps.report('群通话候选地址无法应用', e))
    }
  }

  private onTrack(uid: number, link: Link, event: RTCTrackEvent): void {
    if (this.links.get(uid) !== link) return
    if (link.stream) {
      if (!link.stream.getTracks().includes(event.track)) link.stream.addTrack(event.track)
      return
    }
    link.stream = event.streams[0] ?? new MediaStream([event.track])
    this.deps.onStream(uid, link.stream)
  }
}

function closePeer(peer: RTCPeerConnection): void {
  peer.ontrack = null
  peer.onicecandidate = null
  try {
    peer.close()
  } catch {
    // closed already
  }
}
