// Reads a PCM WAV file as the voice messages store it, checking its structure on the way.

export interface Wav {
  format: number
  channels: number
  sampleRate: number
  byteRate: number
  blockAlign: number
  bitsPerSample: number
  samples: Int16Array
}

export function parseWav(bytes: Buffer): Wav {
  const text = (at: number) => bytes.subarray(at, at + 4).toString('latin1')
  if (text(0) !== 'RIFF' || text(8) !== 'WAVE' || text(12) !== 'fmt ' || text(36) !== 'data') {
    throw new Error(`not a plain PCM WAV: ${bytes.subarray(0, 44).toString('hex')}`)
  }
  const riffSize = bytes.readUInt32LE(4)
  const dataSize = bytes.readUInt32LE(40)
  if (riffSize !== 36 + dataSize || bytes.length !== 44 + dataSize) {
    throw new Error(`WAV sizes disagree: RIFF ${riffSize}, data ${dataSize}, file ${bytes.length}`)
  }
  const samples = new Int16Array(dataSize / 2)
  for (let i = 0; i < samples.length; i++) samples[i] = bytes.readInt16LE(44 + i * 2)
  return {
    format: bytes.readUInt16LE(20),
    channels: bytes.readUInt16LE(22),
    sampleRate: bytes.readUInt32LE(24),
    byteRate: bytes.readUInt32LE(28),
    blockAlign: bytes.readUInt16LE(32),
    bitsPerSample: bytes.readUInt16LE(34),
    samples,
  }
}

/** A voice message's stored object, fetched from the service and read as the 16 kHz mono 16-bit PCM WAV it must be. */
export async function storedVoice(serverUrl: string, content: { file: string; size: number }): Promise<Wav> {
  const res = await fetch(`${serverUrl}/file/zuno-chat-space/${content.file}`)
  if (res.status !== 200) throw new Error(`the voice file ${content.file} answers ${res.status}`)
  const bytes = Buffer.from(await res.arrayBuffer())
  if (bytes.length !== content.size) throw new Error(`the voice file has ${bytes.length} bytes, the message says ${content.size}`)
  const wav = parseWav(bytes)
  const layout = [wav.format, wav.channels, wav.sampleRate, wav.byteRate, wav.blockAlign, wav.bitsPerSample].join(' ')
  if (layout !== '1 1 16000 32000 2 16') throw new Error(`not 16 kHz mono 16-bit PCM: format channels rate byteRate align bits = ${layout}`)
  return wav
}

/** The loudest sample, 0 … 32768. */
export const peak = (samples: Int16Array) => samples.reduce((m, s) => Math.max(m, Math.abs(s)), 0)
