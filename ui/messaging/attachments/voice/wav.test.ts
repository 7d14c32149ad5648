import { afterEach, describe, expect, it, vi } from 'vitest'
import { encodeWav, toWav } from './wav'

const hex = (buffer: ArrayBuffer) => Buffer.from(buffer).toString('hex')

describe('encodeWav', () => {
  it('writes the 44-byte header and clamped 16-bit samples, little-endian', () => {
    const wav = encodeWav(new Float32Array([0, 1, -1, 0.5, -0.5, 2, -2]))
    expect(hex(wav)).toBe(
      [
        '52494646', // "RIFF"
        '32000000', // 36 + 2n, n = 7
        '57415645', // "WAVE"
        '666d7420', // "fmt "
        '10000000', // 16
        '0100', // PCM
        '0100', // one channel
        '803e0000', // 16000 Hz
        '007d0000', // 32000 bytes a second
        '0200', // block align
        '1000', // bits per sample
        '64617461', // "data"
        '0e000000', // 2n
        // 0, 1 → 32767, -1 → -32768, 0.5 → 16383, -0.5 → -16384, 2 and -2 clamped
        '0000',
        'ff7f',
        '0080',
        'ff3f',
        '00c0',
        'ff7f',
        '0080',
      ].join(''),
    )
  })

  it.each([
    [16000, 32000],
    [44100, 88200],
    [48000, 96000],
  ])('at %i Hz says so and %i bytes a second, one channel', (rate, bytesPerSecond) => {
    const view = new DataView(encodeWav(new Float32Array(3), rate))
    expect([view.getUint16(22, true), view.getUint32(24, true), view.getUint32(28, true), view.getUint32(40, true)]).toEqual([
      1,
      rate,
      bytesPerSecond,
      6,
    ])
  })
})

// The engine's offline renderer, reduced to what toWav asks of it: the length it is given and a
// rendering that holds the source's first samples (enough to see which samples were rendered).
class FakeAudioBuffer {
  readonly data: Float32Array
  constructor(readonly options: { length: number; sampleRate: number }) {
    this.data = new Float32Array(options.length)
  }
  get duration() {
    return this.options.length / this.options.sampleRate
  }
  copyToChannel(samples: Float32Array) {
    this.data.set(samples)
  }
  getChannelData() {
    return this.data
  }
}
let renderFails = false
class FakeOfflineAudioContext {
  source: FakeAudioBuffer | null = null
  readonly destination = {}
  constructor(
    readonly channels: number,
    readonly length: number,
    readonly sampleRate: number,
  ) {}
  createBufferSource() {
    const player = { buffer: null as FakeAudioBuffer | null, connect: () => {}, start: () => (this.source = player.buffer) }
    return player
  }
  async startRendering() {
    if (renderFails) throw new Error('EncodingError')
    const out = new FakeAudioBuffer({ length: this.length, sampleRate: this.sampleRate })
    out.data.set(this.source!.data.subarray(0, this.length))
    return out
  }
}

async function header(blob: Blob) {
  const view = new DataView(await blob.arrayBuffer())
  return { type: blob.type, channels: view.getUint16(22, true), rate: view.getUint32(24, true), samples: view.getUint32(40, true) / 2 }
}

describe('toWav', () => {
  afterEach(() => {
    renderFails = false
    vi.unstubAllGlobals()
  })

  it.each([
    ['a tenth of a second at 44.1 kHz', 4410, 44100, 1600],
    ['one sample at 48 kHz, rounded up', 1, 48000, 1],
    ['441 samples at 44.1 kHz', 441, 44100, 160],
  ])('renders %s into ⌈seconds × 16000⌉ samples at 16 kHz', async (_, length, sampleRate, expected) => {
    vi.stubGlobal('AudioBuffer', FakeAudioBuffer)
    vi.stubGlobal('OfflineAudioContext', FakeOfflineAudioContext)
    const wav = await toWav({ samples: new Float32Array(length).fill(0.25), sampleRate })
    expect(await header(wav)).toEqual({ type: 'audio/wav', channels: 1, rate: 16000, samples: expected })
  })

  it.each([
    ['without an offline renderer', false],
    ['when rendering fails', true],
  ])('%s sends the samples as they came, at their own rate', async (_, withRenderer) => {
    if (withRenderer) {
      vi.stubGlobal('AudioBuffer', FakeAudioBuffer)
      vi.stubGlobal('OfflineAudioContext', FakeOfflineAudioContext)
      renderFails = true
      vi.spyOn(console, 'warn').mockImplementation(() => {})
    }
    const wav = await toWav({ samples: new Float32Array([0.5, -0.5, 0]), sampleRate: 44100 })
    expect(await header(wav)).toEqual({ type: 'audio/wav', channels: 1, rate: 44100, samples: 3 })
    expect(hex(await wav.arrayBuffer()).slice(88)).toBe('ff3f00c00000')
  })
})
