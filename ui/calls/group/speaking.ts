// The speaking meter of one stream: blocks of 4096 samples, and the member speaks while the block's
// largest sample × 100, rounded down, is above 1.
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

/** Calls `speaking` whenever the stream starts or stops speaking; the answer stops listening. */
export function watchLoudness(stream: MediaStream, speaking: (on: boolean) => void): () => void {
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
