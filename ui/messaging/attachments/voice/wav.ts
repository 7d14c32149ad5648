// Voice recordings as WAV: 16-bit PCM, one channel, rendered to 16 kHz by the page's offline audio renderer.

export const VOICE_RATE = 16000

/** What the microphone delivered: mono samples in [-1, 1] at the capture's own rate. */
export interface PcmRecording {
  samples: Float32Array<ArrayBuffer>
  sampleRate: number
}

const HEADER_BYTES = 44

function writeAscii(view: DataView, at: number, text: string): void {
  for (let i = 0; i < text.length; i++) view.setUint8(at + i, text.charCodeAt(i))
}

/** A mono 16-bit PCM WAV file of `samples`; values beyond [-1, 1] are clamped. */
export function encodeWav(samples: Float32Array, sampleRate = VOICE_RATE): ArrayBuffer {
  const dataBytes = samples.length * 2
  const buffer = new ArrayBuffer(HEADER_BYTES + dataBytes)
  const view = new DataView(buffer)
  writeAscii(view, 0, 'RIFF')
  view.setUint32(4, 36 + dataBytes, true)
  writeAscii(view, 8, 'WAVE')
  writeAscii(view, 12, 'fmt ')
  view.setUint32(16, 16, true)
  view.setUint16(20, 1, true) // PCM
  view.setUint16(22, 1, true) // channels
  view.setUint32(24, sampleRate, true)
  view.setUint32(28, sampleRate * 2, true) // bytes per second
  view.setUint16(32, 2, true) // block align
  view.setUint16(34, 16, true) // bits per sample
  writeAscii(view, 36, 'data')
  view.setUint32(40, dataBytes, true)
  for (let i = 0; i < samples.length; i++) {
    const s = Math.max(-1, Math.min(1, samples[i]))
    view.setInt16(HEADER_BYTES + i * 2, s < 0 ? s * 0x8000 : s * 0x7fff, true)
  }
  return buffer
}

const wavBlob = (samples: Float32Array, sampleRate: number) => new Blob([encodeWav(samples, sampleRate)], { type: 'audio/wav' })

async function renderAt16k(recording: PcmRecording): Promise<Float32Array> {
  const source = new AudioBuffer({ length: recording.samples.length, sampleRate: recording.sampleRate, numberOfChannels: 1 })
  source.copyToChannel(recording.samples, 0)
  const offline = new OfflineAudioContext(1, Math.max(1, Math.ceil(source.duration * VOICE_RATE)), VOICE_RATE)
  const player = offline.createBufferSource()
  player.buffer = source
  player.connect(offline.destination)
  player.start()
  return (await offline.startRendering()).getChannelData(0)
}

/**
 * The recording as 16 kHz WAV. Without an offline renderer, or when rendering fails, the samples
 * go out as they came: a WAV at the capture's own rate, which every player still reads.
 */
export async function toWav(recording: PcmRecording): Promise<Blob> {
  if (typeof OfflineAudioContext === 'undefined') return wavBlob(recording.samples, recording.sampleRate)
  try {
    return wavBlob(await renderAt16k(recording), VOICE_RATE)
  } catch (cause) {
    console.warn('语音转换失败，按原采样率发送', cause)
    return wavBlob(recording.samples, recording.sampleRate)
  }
}
