import { mkdir } from 'node:fs/promises'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { FAKE_MEDIA_ARGS } from '../support/browser'
import { entry, localRows, openChat, person, rest, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'
import { playReceivedVoice, watchPlayback } from '../support/voice'
import { peak, storedVoice } from '../support/wav'

// A voice message recorded from Chromium's fake microphone (a beeping tone), sent through the real
// service, and played in the other person's browser.

// Screenshots to look at; LUMO_E2E_SHOTS puts them elsewhere.
const SHOTS = process.env.LUMO_E2E_SHOTS ?? join(dirname(fileURLToPath(import.meta.url)), '..', 'test-results', 'voice')

let server: RunningServer
let wang: Person // receiver
let zhao: Person // sender, with the fake microphone

type Stored = { format: number; content: string; loading: number; fail: number; id: number }
const voices = async (p: Person) => (await localRows<Stored>(p, 'Messages')).filter((r) => r.format === 2).sort((a, b) => a.id - b.id)
const composer = (p: Person) => p.page.locator('.composer')

beforeAll(async () => {
  server = await startServer({ demo: true })
  wang = await person(server.url, '13800000003', 'lumo123', { prepare: watchPlayback })
  zhao = await person(server.url, '13800000004', 'lumo123', { browserArgs: FAKE_MEDIA_ARGS })
  await rest(server.url, wang.api, 'POST', '/message', { uid: zhao.id, content: '发段语音', format: 0 })
  await entry(zhao, wang.id).waitFor()
  await openChat(zhao, wang.id)
  await entry(wang, zhao.id).waitFor()
  await openChat(wang, zhao.id)
  await mkdir(SHOTS, { recursive: true })
}, 120_000)

afterAll(async () => {
  await wang?.browser.close()
  await zhao?.browser.close()
  await server?.stop()
})

describe('a voice message from the browser', () => {
  it('records with the send button standing in for "发送(S)", sends nothing when cancelled, and plays at the peer', async () => {
    // The microphone icon and the send button share the name "发送语音".
    const start = composer(zhao).locator('.voice-start[title="发送语音"]')
    const send = composer(zhao).locator('.voice-send', { hasText: '发送语音' })
    const cancel = composer(zhao).getByRole('button', { name: '取消录音' })

    await start.click()
    await cancel.waitFor()
    await cancel.click()
    await start.waitFor()
    expect(await composer(zhao).getByRole('button', { name: '发送(S)' }).count()).toBe(1)

    await start.click()
    await send.waitFor()
    expect(await composer(zhao).getByRole('button', { name: '发送(S)' }).count()).toBe(0)
    expect(await composer(zhao).locator('.voice-dots i').count()).toBe(12)
    await composer(zhao).screenshot({ path: join(SHOTS, 'browser-recording.png') })
    // Long enough for the fake microphone's beep, which sounds once a second.
    await zhao.page.waitForTimeout(2600)
    await send.click()
    await start.waitFor()

    const [sent, ...more] = await until('the voice message to be confirmed', async () => {
      const rows = await voices(zhao)
      return rows.length > 0 && rows.every((r) => r.loading === 0 && r.fail === 0) ? rows : undefined
    })
    // The cancelled recording left nothing behind.
    expect(more).toEqual([])
    const content = JSON.parse(sent.content) as { bucket: string; file: string; length: number; size: number }
    expect(content).toMatchObject({ bucket: 'zuno-chat-space', file: expect.stringMatching(/^[0-9A-Za-z]{32}\.wav$/) })
    expect(content.length).toBeGreaterThanOrEqual(3)

    const wav = await storedVoice(server.url, content)
    // The recording spans the time recorded: no more than its rounded length, at least the 2.6 s waited.
    expect(wav.samples.length / 16000).toBeGreaterThan(2.5)
    expect(wav.samples.length / 16000).toBeLessThanOrEqual(content.length + 0.5)
    expect(peak(wav.samples)).toBeGreaterThan(3000)

    const played = await playReceivedVoice(wang, content.length)
    expect(played.src).toBe(`${server.url}/file/zuno-chat-space/${content.file}`)
    expect(played.duration).toBeCloseTo(wav.samples.length / 16000, 1)
    await wang.page.screenshot({ path: join(SHOTS, 'browser-received.png') })
    expect(await voices(wang)).toHaveLength(1)
  })
})

describe('a refused recorder', () => {
  it.each([
    ['the microphone is refused', ['--use-fake-device-for-media-stream'], '未获得麦克风权限，请在系统设置中允许访问麦克风'],
    ['there is no microphone', [], '未检测到可用的麦克风设备'],
  ])('says so when %s, and nothing records', async (_, browserArgs, text) => {
    // Headless Chromium with fake devices but without their fake prompt refuses; without them it has none.
    const li = await person(server.url, '13800000002', 'lumo123', { browserArgs })
    try {
      await rest(server.url, wang.api, 'POST', '/message', { uid: li.id, content: '试试语音', format: 0 })
      await entry(li, wang.id).waitFor()
      await openChat(li, wang.id)
      await composer(li).locator('.voice-start').click()
      await li.page.locator('.el-message', { hasText: text }).waitFor()
      expect(await composer(li).locator('.voice-send').count()).toBe(0)
      expect(await composer(li).getByRole('button', { name: '发送(S)' }).count()).toBe(1)
    } finally {
      await li.browser.close()
    }
  })
})
