// The speaking meter of one stream: blocks of 4096 samples, and the member speaks while the block's
// largest sample × 100, rounded down, is above 1. A stream of the desktop host's engine is metered
// by the host, which reports the loudest sample of each period in the same way.
import { isNativeStream, meterTrack, type NativeMediaStream } from '../native'

export const BLOCK_SIZE = 4096

export function isSpeaking(samples: ArrayLike<number>): boolean {
  let largest = 0
  for (let i = 0; i < samples.length; i++) if (samples[i] > largest) largest = samples[i]
  return Math.floor(largest * 100) > 1
}

let context: AudioContext | null = null

function sharedContext(): AudioContext | null {
  if (context) return context
  const Context = globalThis.AudioContext
  if (typeof Context === 'undefined') return null
  context = new Context()
  return context
}

function watchHostLoudness(stream: NativeMediaStream, speaking: (on: boolean) => void): () => void {
  const [track] = stream.getAudioTracks()
  if (!track) return () => {}
  let last = false
  return meterTrack(track.id, (level) => {
    const now = isSpeaking([level])
    if (now !== last) speaking((last = now))
  })
}

/** Calls `speaking` whenever the stream starts or stops speaking; the answer stops listening. */
export function watchLoudness(stream: MediaStream, speaking: (on: boolean) => void): () => void {
  if (isNativeStream(stream)) return watchHostLoudness(stream, speaking)
  const audio = sharedContext()
  if (!audio || stream.getAudioTracks().length === 0) return () => {}
  // A page without a user gesture starts its context suspended; the call's buttons were such a gesture.
  if (audio.state === 'suspended') audio.resume().catch(() => {})
  const source = audio.createMediaStreamSource(stream)
  const node = audio.createScriptProcessor(BLOCK_SIZE, 1, 1)
  let last = false
  node.onaudioprocess = (event) => {
    const now = isSpeaking(event.inputBuffer.getChannelData(0))
    if (now !== last) speaking((last = now))
  }
  source.connect(node)
  node.connect(audio.destination)
  return () => {
    node.onaudioprocess = null
    source.disconnect()
    node.disconnect()
  }
}
