import { mkdir } from 'node:fs/promises'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { startDesktop, startHost, type Desktop, type RunningHost } from '../support/desktop'
import { entry, localRows, openChat, person, rest, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'
import { playReceivedVoice, watchPlayback } from '../support/voice'
import { parseWav, peak } from '../support/wav'

// A voice message recorded in the desktop host (WebKitGTK) from the sound server's microphone, a
// 440 Hz tone, and played in a browser: 张三 in the host under Xvfb, 李四 in headless Chromium.

const here = dirname(fileURLToPath(import.meta.url))
const SHOTS = process.env.LUMO_E2E_SHOTS ?? join(here, '..', 'test-results', 'voice')
const DRIVE = join(here, '..', '..', 'host', 'tests', 'e2e', 'drive-voice.js')
const ZHANG = 1

let server: RunningServer
let desktop: Desktop
let host: RunningHost
let li: Person

type Stored = { format: number; content: string; id: number }

beforeAll(async () => {
  server = await startServer({ demo: true })
  li = await person(server.url, '13800000002', 'lumo123', { prepare: watchPlayback })
  await rest(server.url, li.api, 'POST', '/message', { uid: ZHANG, content: '发段语音', format: 0 })
  await entry(li, ZHANG).waitFor()
  await openChat(li, ZHANG)
  desktop = await startDesktop()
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
    host = await startHost(desktop, server.url, DRIVE)
    await host.pageEvent('e2e-recording')
    await desktop.screenshot(join(SHOTS, 'host-recording.png'))
    // A few seconds of the tone.
    await new Promise((done) => setTimeout(done, 5000))
    await rest(server.url, li.api, 'POST', '/message', { uid: ZHANG, content: '录好了', format: 0 })
    const bubble = (await host.pageEvent('e2e-sent')) as { x: number; y: number }

    const received = await until('the voice message at 李四', async () =>
      (await localRows<Stored>(li, 'Messages')).find((r) => r.format === 2),
    )
    const content = JSON.parse(received.content) as { file: string; length: number; size: number }
    expect(content.file).toMatch(/^[0-9A-Za-z]{32}\.wav$/)
    expect(content.length).toBeGreaterThanOrEqual(5)

    const res = await fetch(`${server.url}/file/zuno-chat-space/${content.file}`)
    expect(res.status).toBe(200)
    const bytes = Buffer.from(await res.arrayBuffer())
    expect(bytes.length).toBe(content.size)
    const wav = parseWav(bytes)
    expect(wav).toMatchObject({ format: 1, channels: 1, sampleRate: 16000, byteRate: 32000, blockAlign: 2, bitsPerSample: 16 })
    expect(wav.samples.length / 16000).toBeGreaterThan(4.9)
    expect(wav.samples.length / 16000).toBeLessThanOrEqual(content.length + 0.5)
    // The tone throughout, from the device's first sample on: no silence in front, no gaps.
    const quarters = Array.from({ length: Math.floor(wav.samples.length / 4000) }, (_, i) => wav.samples.subarray(i * 4000, (i + 1) * 4000))
    expect(quarters.filter((quarter) => peak(quarter) < 8000)).toHaveLength(0)

    const played = await playReceivedVoice(li, content.length)
    expect(played.duration).toBeCloseTo(wav.samples.length / 16000, 1)
    await li.page.screenshot({ path: join(SHOTS, 'host-to-browser-received.png') })
    // The host plays its own copy too, on a real click.
    await host.click(bubble)
    const own = (await host.pageEvent('e2e-played')) as { duration: number }
    expect(own.duration).toBeCloseTo(wav.samples.length / 16000, 1)
    await desktop.screenshot(join(SHOTS, 'host-sent.png'))
  })
})
