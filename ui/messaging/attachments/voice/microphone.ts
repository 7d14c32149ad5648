// The microphone through the web engine: getUserMedia into an AudioContext, whose worklet hands the
// samples over as they come. MediaRecorder is not used: WebKitGTK offers only "audio/mp4" and, without
// an AAC encoder, delivers no data; Web Audio capture works there and in Chromium alike.
import type { PcmRecording } from './wav'

export const UNSUPPORTED = '当前环境不支持录音'

/** A microphone being recorded. */
export interface LiveCapture {
  /** Lets the microphone go and answers what it delivered. */
  finish(): PcmRecording
  /** Lets the microphone go, keeping nothing. */
  release(): void
}

const PROCESSOR = 'lumo-voice-capture'
// WebKitGTK (2.50) feeds Web Audio exact zeros for a second or two while the device starts; the
// recording begins with the device's first sample, or after this long from a silent (muted) one.
const DEVICE_START_MS = 3000
// Copies each block of the (mixed-down) input to the page; the engine reuses the block's buffer.
const PROCESSOR_SOURCE = `registerProcessor('${PROCESSOR}', class extends AudioWorkletProcessor {
  process(inputs) {
    const block = inputs[0] && inputs[0][0]
    if (block) this.port.postMessage(block.slice())
    return true
  }
})`

export const microphoneSupported = () =>
  typeof navigator !== 'undefined' &&
  typeof navigator.mediaDevices?.getUserMedia === 'function' &&
  typeof AudioContext !== 'undefined' &&
  typeof AudioWorkletNode !== 'undefined'

function joined(blocks: Float32Array[]): Float32Array<ArrayBuffer> {
  const samples = new Float32Array(blocks.reduce((n, b) => n + b.length, 0))
  let at = 0
  for (const block of blocks) {
    samples.set(block, at)
    at += block.length
  }
  return samples
}

async function loadProcessor(context: AudioContext): Promise<void> {
  const url = URL.createObjectURL(new Blob([PROCESSOR_SOURCE], { type: 'text/javascript' }))
  try {
    await context.audioWorklet.addModule(url)
  } finally {
    URL.revokeObjectURL(url)
  }
}

/** Asks for the microphone and starts keeping its samples. */
export async function openMicrophone(): Promise<LiveCapture> {
  if (!microphoneSupported()) throw new Error(UNSUPPORTED)
  const stream = await navigator.mediaDevices.getUserMedia({ audio: true })
  // Made after the grant: WebKit keeps a context made before it suspended without a user gesture.
  const context = new AudioContext()
  const release = () => {
    stream.getTracks().forEach((track) => track.stop())
    context.close().catch((cause: unknown) => console.warn('录音上下文关闭失败', cause))
  }
  try {
    await loadProcessor(context)
    const source = context.createMediaStreamSource(stream)
    const sink = new AudioWorkletNode(context, PROCESSOR, {
      numberOfInputs: 1,
      numberOfOutputs: 0,
      channelCount: 1,
      channelCountMode: 'explicit',
    })
    const blocks: Float32Array[] = []
    let started = () => {}
    const deviceStarted = new Promise<void>((done) => (started = done))
    sink.port.onmessage = ({ data }: MessageEvent<Float32Array>) => {
      if (blocks.length === 0) {
        const first = data.findIndex((s) => s !== 0)
        if (first < 0) return
        started()
        blocks.push(data.subarray(first))
      } else {
        blocks.push(data)
      }
    }
    source.connect(sink)
    await context.resume()
    const silent = setTimeout(() => {
      // A muted microphone: its zeros are the recording.
      sink.port.onmessage = ({ data }: MessageEvent<Float32Array>) => blocks.push(data)
      started()
    }, DEVICE_START_MS)
    await deviceStarted
    clearTimeout(silent)
    const stop = () => {
      sink.port.onmessage = null
      source.disconnect()
      release()
    }
    return {
      finish() {
        stop()
        return { samples: joined(blocks), sampleRate: context.sampleRate }
      },
      release: stop,
    }
  } catch (cause) {
    release()
    throw cause
  }
}
