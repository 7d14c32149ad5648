// The rules of one voice recorder: start, stop (which sends), cancel, the 60 s limit and the length.
import { UNSUPPORTED, type LiveCapture } from './microphone'
import type { PcmRecording } from './wav'

export const MAX_SECONDS = 60

export interface RecordedVoice {
  blob: Blob
  /** Whole seconds, at least 1. */
  duration: number
}

export interface RecorderEvents {
  recording(on: boolean): void
  send(voice: RecordedVoice): void
  error(error: Error): void
}

/** The layer below: the microphone, the conversion, the clock. */
export interface RecorderDeps {
  supported(): boolean
  open(): Promise<LiveCapture>
  toWav(recording: PcmRecording): Promise<Blob>
  now(): number
  /** Runs `task` after `ms`; the answer cancels it. */
  later(task: () => void, ms: number): () => void
}

type State = 'idle' | 'starting' | 'recording'

// The engine refuses with DOMExceptions, which some runtimes do not derive from Error.
const asError = (e: unknown): Error => (e instanceof Error || e instanceof DOMException ? e : new Error(String(e)))

export class VoiceRecorderSession {
  private state: State = 'idle'
  private capture: LiveCapture | null = null
  private startedAt = 0
  private cancelLimit: () => void = () => {}
  // Set when a cancel comes while the microphone is still being asked for.
  private cancelled = false
  // Set when the page is left: a recording still being converted is not sent.
  private disposed = false

  constructor(
    private readonly deps: RecorderDeps,
    private readonly events: RecorderEvents,
  ) {}

  get recording(): boolean {
    return this.state === 'recording'
  }

  /** Ignored while starting or recording. */
  async start(): Promise<void> {
    if (this.state !== 'idle') return
    if (!this.deps.supported()) {
      this.events.error(new Error(UNSUPPORTED))
      return
    }
    this.state = 'starting'
    this.cancelled = false
    let capture: LiveCapture
    try {
      capture = await this.deps.open()
    } catch (e) {
      this.state = 'idle'
      if (!this.cancelled) this.events.error(asError(e))
      return
    }
    if (this.cancelled) {
      this.state = 'idle'
      capture.release()
      return
    }
    this.capture = capture
    this.state = 'recording'
    this.startedAt = this.deps.now()
    this.cancelLimit = this.deps.later(() => void this.stop(), MAX_SECONDS * 1000)
    this.events.recording(true)
  }

  /** Ends the recording and sends it, unless nothing arrived. */
  async stop(): Promise<void> {
    const capture = this.end()
    if (!capture) return
    const duration = Math.max(1, Math.round((this.deps.now() - this.startedAt) / 1000))
    const recording = capture.finish()
    if (recording.samples.length === 0) return
    const blob = await this.deps.toWav(recording)
    if (!this.disposed) this.events.send({ blob, duration })
  }

  /** Ends the recording; nothing is sent. */
  cancel(): void {
    if (this.state === 'starting') this.cancelled = true
    this.end()?.release()
  }

  /** Leaving the page: cancels, and drops a recording stopped but not converted yet. */
  dispose(): void {
    this.disposed = true
    this.cancel()
  }

  /** Back to idle; the caller finishes or releases the capture it gets. */
  private end(): LiveCapture | null {
    const capture = this.capture
    if (this.state !== 'recording' || !capture) return null
    this.capture = null
    this.state = 'idle'
    this.cancelLimit()
    this.events.recording(false)
    return capture
  }
}
