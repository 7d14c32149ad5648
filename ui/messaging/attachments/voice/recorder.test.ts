import { describe, expect, it } from 'vitest'
import type { LiveCapture } from './microphone'
import { MAX_SECONDS, VoiceRecorderSession, type RecorderDeps } from './recorder'
import type { PcmRecording } from './wav'

// The recorder over a stand-in microphone and clock: what it emits and when it lets the microphone go.

type Step = 'start' | 'stop' | 'cancel' | 'dispose' | ['wait', number] | 'grant' | 'converted'

interface Microphone {
  /** Samples the microphone will have delivered when it is finished. */
  samples?: number
  /** The grant: immediate, refused with this error, or held until a 'grant' step. */
  answer?: 'now' | 'held' | Error
  /** The conversion waits for a 'converted' step. */
  slowConversion?: boolean
  supported?: boolean
}

async function run(steps: Step[], mic: Microphone = {}) {
  const events: string[] = []
  let now = 0
  let opened = 0
  let released = 0
  let timers: { at: number; task: () => void }[] = []
  let grant: (capture: LiveCapture) => void = () => {}
  let converted = () => {}
  const capture: LiveCapture = {
    finish: (): PcmRecording => {
      released++
      return { samples: new Float32Array(mic.samples ?? 800), sampleRate: 8000 }
    },
    release: () => {
      released++
    },
  }
  const deps: RecorderDeps = {
    supported: () => mic.supported ?? true,
    open: () => {
      opened++
      const answer = mic.answer ?? 'now'
      if (typeof answer === 'object') return Promise.reject(answer)
      if (answer === 'held') return new Promise((done) => (grant = done))
      return Promise.resolve(capture)
    },
    toWav: async (r) => {
      if (mic.slowConversion) await new Promise<void>((done) => (converted = done))
      return new Blob([`wav of ${r.samples.length}`], { type: 'audio/wav' })
    },
    now: () => now,
    later: (task, ms) => {
      const timer = { at: now + ms, task }
      timers.push(timer)
      return () => (timers = timers.filter((t) => t !== timer))
    },
  }
  const recorder = new VoiceRecorderSession(deps, {
    recording: (on) => events.push(`recording ${on}`),
    send: ({ blob, duration }) => events.push(`send ${duration}s ${blob.type} ${blob.size}`),
    error: (e) => events.push(`error ${e.message}`),
  })
  const settle = () => new Promise((done) => setTimeout(done))
  for (const step of steps) {
    if (step === 'grant') grant(capture)
    else if (step === 'converted') converted()
    else if (typeof step === 'string') void recorder[step]()
    else {
      now += step[1]
      const due = timers.filter((t) => t.at <= now)
      timers = timers.filter((t) => t.at > now)
      due.forEach((t) => t.task())
    }
    await settle()
  }
  return { events, opened, released, recording: recorder.recording }
}

const wav = (samples: number) => `audio/wav ${`wav of ${samples}`.length}`

describe('the voice recorder', () => {
  it.each<[string, Step[], Microphone, string[]]>([
    [
      'start, then stop sends the WAV with whole seconds',
      ['start', ['wait', 2400], 'stop'],
      {},
      ['recording true', 'recording false', `send 2s ${wav(800)}`],
    ],
    [
      'half a second and more rounds up',
      ['start', ['wait', 2500], 'stop'],
      {},
      ['recording true', 'recording false', `send 3s ${wav(800)}`],
    ],
    [
      'shorter than half a second is still sent, as 1 s',
      ['start', ['wait', 300], 'stop'],
      {},
      ['recording true', 'recording false', `send 1s ${wav(800)}`],
    ],
    [
      'nothing arrived from the microphone: nothing is sent',
      ['start', ['wait', 3000], 'stop'],
      { samples: 0 },
      ['recording true', 'recording false'],
    ],
    ['cancel sends nothing', ['start', ['wait', 3000], 'cancel'], {}, ['recording true', 'recording false']],
    ['stop after cancel sends nothing', ['start', 'cancel', 'stop'], {}, ['recording true', 'recording false']],
    [
      `${MAX_SECONDS} s stop and send by themselves`,
      ['start', ['wait', MAX_SECONDS * 1000 - 1], ['wait', 1]],
      {},
      ['recording true', 'recording false', `send ${MAX_SECONDS}s ${wav(800)}`],
    ],
    ['still recording a moment before the limit', ['start', ['wait', MAX_SECONDS * 1000 - 1]], {}, ['recording true']],
    [
      'a second start while recording is ignored',
      ['start', 'start', ['wait', 1000], 'stop'],
      {},
      ['recording true', 'recording false', `send 1s ${wav(800)}`],
    ],
    [
      'a start while the microphone is asked for is ignored',
      ['start', 'start', 'grant', 'stop'],
      { answer: 'held' },
      ['recording true', 'recording false', `send 1s ${wav(800)}`],
    ],
    [
      'permission refused: the error, no recording',
      ['start', 'stop'],
      { answer: new DOMException('Permission denied', 'NotAllowedError') },
      ['error Permission denied'],
    ],
    ['no media capture at all', ['start'], { supported: false }, ['error 当前环境不支持录音']],
    ['leaving while the microphone is asked for: nothing, once it opens', ['start', 'dispose', 'grant', 'stop'], { answer: 'held' }, []],
    [
      'a slow conversion still sends',
      ['start', 'stop', 'converted'],
      { slowConversion: true },
      ['recording true', 'recording false', `send 1s ${wav(800)}`],
    ],
    [
      'leaving while the recording is converted sends nothing',
      ['start', 'stop', 'dispose', 'converted'],
      { slowConversion: true },
      ['recording true', 'recording false'],
    ],
    ['leaving while recording sends nothing', ['start', ['wait', 2000], 'dispose', 'stop'], {}, ['recording true', 'recording false']],
  ])('%s', async (_, steps, mic, expected) => {
    const { events, recording } = await run(steps, mic)
    expect(events).toEqual(expected)
    expect(recording).toBe(events.at(-1) === 'recording true')
  })

  it.each<[string, Step[], Microphone, number, number]>([
    ['after a send', ['start', ['wait', 1000], 'stop'], {}, 1, 1],
    ['after a cancel', ['start', 'cancel'], {}, 1, 1],
    ['when it opens after the page was left', ['start', 'dispose', 'grant'], { answer: 'held' }, 1, 1],
    ['when the page is left', ['start', 'dispose'], {}, 1, 1],
    ['a refused one was never held', ['start'], { answer: new DOMException('', 'NotFoundError') }, 1, 0],
    ['unsupported: never asked for', ['start'], { supported: false }, 0, 0],
  ])('lets the microphone go %s', async (_, steps, mic, opened, released) => {
    expect(await run(steps, mic)).toMatchObject({ opened, released })
  })

  it('records again after a send', async () => {
    const { events, opened } = await run(['start', ['wait', 1000], 'stop', 'start', ['wait', 4000], 'stop'])
    expect(events.filter((e) => e.startsWith('send'))).toEqual([`send 1s ${wav(800)}`, `send 4s ${wav(800)}`])
    expect(opened).toBe(2)
  })
})
