import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { callingPerson, peerMedia } from '../support/calls'
import { soundStreams, startDesktop, type Desktop } from '../support/desktop'
import { hostClick, hostHas, launchHost, signInHost, type RunningHost } from '../support/host'
import { rest, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'

// A voice call from the desktop host with the sound server's own microphone (no test media): the
// desktop's default source hears a 440 Hz tone, and the browser at the other end hears it.

let server: RunningServer
let desktop: Desktop
let host: RunningHost
let li: Person

beforeAll(async () => {
  server = await startServer({ demo: true })
  desktop = await startDesktop()
  host = await launchHost({ server: server.url, desktop, env: { LUMO_RTC_TEST_MEDIA: '0' } })
  await signInHost(host, '13800000001')
  li = await callingPerson(server.url, '13800000002')
}, 120_000)

afterAll(async () => {
  await li?.browser.close()
  await host?.stop()
  await desktop?.stop()
  await server?.stop()
})

/** The loudest level of audio the browser's live connection receives now (0–1). */
const heardLevel = () =>
  li.page.evaluate(async () => {
    const peers = (window as unknown as { __e2ePeers: RTCPeerConnection[] }).__e2ePeers.filter((pc) => pc.connectionState !== 'closed')
    let level = 0
    for (const pc of peers) {
      ;(await pc.getStats()).forEach((r: Record<string, unknown>) => {
        if (r.type === 'inbound-rtp' && r.kind === 'audio') level = Math.max(level, Number(r.audioLevel ?? 0))
      })
    }
    return level
  })

describe("the host's own microphone", () => {
  it('is listed as a device and carries the tone it hears to the browser', async () => {
    const devices = await host.evaluate('main', () => {
      const bridge = (window as unknown as { __LUMO_INTERNALS__: { invoke(cmd: string): Promise<unknown> } }).__LUMO_INTERNALS__
      return bridge.invoke('rtc|devices') as Promise<{ kind: string; deviceId: string }[]>
    })
    expect(devices.filter((d) => d.kind === 'audioinput').map((d) => d.deviceId)).toContain('audioinput:lumo_mic')

    await rest(server.url, li.api, 'POST', '/message', { uid: 1, content: '打个电话', format: 0 })
    await hostClick(host, `.record-item[data-sender="${li.id}"][data-action="0"]`)
    await hostClick(host, '.chat-tools button[title="语音通话"]')
    await li.page.locator('.rtc-window button[title="接听"]').click()
    await until(
      'the browser connected',
      async () => (await li.page.evaluate(peerMedia)).some((m) => m.state === 'connected' && m.inboundBytes > 0),
      30_000,
    )
    // The engine records from the sound server (no test source), and the tone, at half scale, is far
    // above the silence a dead capture would send.
    expect((await soundStreams(desktop)).recording).toBeGreaterThan(0)
    expect(await until('the tone at the browser', async () => (await heardLevel()) > 0.1 && (await heardLevel()), 20_000)).toBeGreaterThan(
      0.1,
    )
    await hostClick(host, '.rtc-window button[title="挂断"]')
    await until('the host window closes', async () => !(await hostHas(host, '.rtc-window')))
  })
})
