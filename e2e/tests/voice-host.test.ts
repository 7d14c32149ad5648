import { mkdir } from 'node:fs/promises'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { clickInWindow, startDesktop, type Desktop } from '../support/desktop'
import { hostClick, launchHost, signInHost, type RunningHost } from '../support/host'
import { entry, localRows, openChat, person, rest, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'
import { playReceivedVoice, watchPlayback } from '../support/voice'
import { peak, storedVoice } from '../support/wav'

// A voice message recorded in the desktop host (WebKitGTK) from the sound server's microphone, a
// 440 Hz tone, and played in a browser: 张三 in the host under Xvfb, 李四 in headless Chromium.

const here = dirname(fileURLToPath(import.meta.url))
const SHOTS = process.env.LUMO_E2E_SHOTS ?? join(here, '..', 'test-results', 'voice')
const ZHANG = 1

// Every media element the host's pages play, for the test to read.
const WATCH_PLAYBACK = `(() => {
  const played = [];
  window.__e2ePlayed = played;
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    played.push(this);
    return play.call(this);
  };
})();`

let server: RunningServer
let desktop: Desktop
let host: RunningHost
let li: Person

type Stored = { format: number; content: string; id: number }

/** Fails at once when the host's recorder shows a notice: it says why nothing records. */
const recorderNotice = () =>
  host.evaluate('main', () =>
    Array.from(document.querySelectorAll('.el-message'))
      .map((el) => (el.textContent ?? '').trim())
      .find((t) => /录音|麦克风|语音/.test(t)),
  )

beforeAll(async () => {
  server = await startServer({ demo: true })
  li = await person(server.url, '13800000002', 'lumo123', { prepare: watchPlayback })
  await rest(server.url, li.api, 'POST', '/message', { uid: ZHANG, content: '发段语音', format: 0 })
  await entry(li, ZHANG).waitFor()
  await openChat(li, ZHANG)
  desktop = await startDesktop()
  host = await launchHost({ server: server.url, desktop, initScript: WATCH_PLAYBACK })
  await signInHost(host, '13800000001')
  await mkdir(SHOTS, { recursive: true })
}, 120_000)

afterAll(async () => {
  await host?.stop()
  await desktop?.stop()
  await li?.browser.close()
  await server?.stop()
})

describe('a voice message from the desktop host', () => {
  it('records the sound server microphone in the host and plays in the browser and in the host', { timeout: 180_000 }, async () => {
    await hostClick(host, `.record-item[data-sender="${li.id}"][data-action="0"]`)
    await hostClick(host, '.composer .voice-start')
    await until('the recording', async () => {
      const notice = await recorderNotice()
      if (notice) throw new Error(`the recorder says: ${notice}`)
      return host.evaluate('main', () => document.querySelector('.composer .voice-send') !== null)
    })
    await desktop.screenshot(join(SHOTS, 'host-recording.png'))
    // A few seconds of the tone.
    await new Promise((done) => setTimeout(done, 5000))
    await hostClick(host, '.composer .voice-send')
    // Confirmed: the bubble's spinner is gone and the audio is on the service. Where it is, for a real click.
    const bubble = await until('my confirmed voice bubble', () =>
      host.evaluate('main', () => {
        const mine = document.querySelector('.chat-messages .voice.mine')
        if (!mine || mine.closest('.bubble-row')?.querySelector('.state.is-loading')) return undefined
        mine.scrollIntoView({ block: 'end' })
        const at = mine.getBoundingClientRect()
        return { x: Math.round(at.left + at.width / 2), y: Math.round(at.top + at.height / 2) }
      }),
    )

    const received = await until('the voice message at 李四', async () =>
      (await localRows<Stored>(li, 'Messages')).find((r) => r.format === 2),
    )
    const content = JSON.parse(received.content) as { file: string; length: number; size: number }
    expect(content.file).toMatch(/^[0-9A-Za-z]{32}\.wav$/)
    expect(content.length).toBeGreaterThanOrEqual(5)

    const wav = await storedVoice(server.url, content)
    expect(wav.samples.length / 16000).toBeGreaterThan(4.9)
    expect(wav.samples.length / 16000).toBeLessThanOrEqual(content.length + 0.5)
    // The tone throughout, from the device's first sample on: no silence in front, no gaps.
    const quarters = Array.from({ length: Math.floor(wav.samples.length / 4000) }, (_, i) => wav.samples.subarray(i * 4000, (i + 1) * 4000))
    expect(quarters.filter((quarter) => peak(quarter) < 8000)).toHaveLength(0)

    const played = await playReceivedVoice(li, content.length)
    expect(played.duration).toBeCloseTo(wav.samples.length / 16000, 1)
    await li.page.screenshot({ path: join(SHOTS, 'host-to-browser-received.png') })
    // The host plays its own copy too, on a real click: WebKit plays nothing on a script's click.
    await clickInWindow(desktop, /^(?!.*登录)/, bubble)
    const own = await until('the host to play its copy', () =>
      host.evaluate('main', () => {
        const media = (window as unknown as { __e2ePlayed: HTMLMediaElement[] }).__e2ePlayed.find(
          (m) => m.error || (m.duration > 0 && (m.ended || m.currentTime > 0)),
        )
        if (media?.error) throw new Error(`the voice does not play: ${media.error.code} ${media.error.message}`)
        return media ? { duration: media.duration } : undefined
      }),
    )
    expect(own.duration).toBeCloseTo(wav.samples.length / 16000, 1)
    await desktop.screenshot(join(SHOTS, 'host-sent.png'))
  })
})
