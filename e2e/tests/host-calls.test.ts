import { mkdir } from 'node:fs/promises'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import { callingPerson, peerMedia, type MediaState } from '../support/calls'
import { soundStreams, startDesktop, type Desktop } from '../support/desktop'
import { hostClick as clickIn, hostHas as hasIn, launchHost, signInHost, type RunningHost } from '../support/host'
import { localRows, openChat, rest as restAt, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'
import { startTurn, type RunningTurn } from '../support/turn'

// Calls between the real desktop host (张三, its own engine with test media, on a private desktop
// with a sound server) and Chromium (李四, 王五, fake camera and microphone), through the real service.

const SHOTS = process.env.LUMO_E2E_SHOTS ?? join(dirname(fileURLToPath(import.meta.url)), '..', 'test-results', 'host-calls')

let server: RunningServer
let turn: RunningTurn
let desktop: Desktop
let host: RunningHost
// The host's user, 张三, is user 1 of the demo data.
const zhangId = 1
let li: Person
let wang: Person

// Collects the peer connections the host's pages make, whichever class the app installs.
const WATCH_PEERS = `(() => {
  const peers = [];
  let current;
  window.__e2ePeers = peers;
  Object.defineProperty(window, 'RTCPeerConnection', {
    configurable: true,
    get: () => current,
    set: (Base) => {
      current = class extends Base {
        constructor(config) {
          super(config);
          peers.push(this);
        }
      };
    },
  });
})();`

const live = (peers: MediaState[]) => peers.filter((p) => p.state !== 'closed')
const hostPeers = async () => live(await host.evaluate('main', peerMedia))
const browserPeers = async (p: Person) => live(await p.page.evaluate(peerMedia))

/** Waits until the host and each browser have `count` live connections, each connected and receiving. */
async function allReceiving(people: Person[], count: number): Promise<MediaState[][]> {
  return until(
    `${count} connection(s) with media on every side`,
    async () => {
      const sides = [await hostPeers(), ...(await Promise.all(people.map(browserPeers)))]
      const ok = sides.every((peers) => peers.length === count && peers.every((x) => x.state === 'connected' && x.inboundBytes > 0))
      return ok && sides
    },
    45_000,
  )
}

const hostClick = (selector: string) => clickIn(host, selector)
const hostHas = (selector: string) => hasIn(host, selector)

interface CallRecordRow {
  text: string
  type: string
  mine: boolean
}

function recordsIn(rows: Record<string, unknown>[], me: number, peer: number): CallRecordRow[] {
  return rows
    .filter((r) => ['903', '904', '905', '906'].includes(String(r.action)) && [r.sender, r.receiver].map(Number).includes(peer))
    .sort((x, y) => Number(x.id) - Number(y.id))
    .map((r) => {
      const content = JSON.parse(String(r.content)) as { text: string; type: string }
      return { text: content.text, type: content.type, mine: Number(r.sender) === me }
    })
}

/** The host's call records with `peer`, read from its own local database. */
async function hostRecords(peer: number): Promise<CallRecordRow[]> {
  const rows = await host.evaluate(
    'main',
    (db) =>
      new Promise<Record<string, unknown>[]>((done, fail) => {
        const open = indexedDB.open(db)
        open.onerror = () => fail(open.error)
        open.onsuccess = () => {
          const all = open.result.transaction('Messages').objectStore('Messages').getAll()
          all.onsuccess = () => done(all.result as Record<string, unknown>[])
          all.onerror = () => fail(all.error)
        }
      }),
    `zunoWeb_${zhangId}`,
  )
  return recordsIn(rows, zhangId, peer)
}

const browserRecords = async (p: Person, peer: number) => recordsIn(await localRows(p, 'Messages'), p.id, peer)

async function shootBoth(p: Person, name: string): Promise<void> {
  await mkdir(SHOTS, { recursive: true })
  await p.page.screenshot({ path: join(SHOTS, `${name}-browser.png`) })
  await desktop.screenshot(join(SHOTS, `${name}-host.png`))
}

const callWindow = (p: Person) => p.page.locator('.rtc-window')
const browserButton = (p: Person, title: string) => callWindow(p).locator(`button[title="${title}"]`)

async function openHostChatWith(p: Person): Promise<void> {
  await restAt(server.url, p.api, 'POST', '/message', { uid: zhangId, content: `来自${p.api.user.name}的消息`, format: 0 })
  await hostClick(`.record-item[data-sender="${p.id}"][data-action="0"]`)
  await until('the chat with the peer in the host', () => hostHas('.chat-tools button[title="视频通话"]'))
}

async function setCallSettings(settings: Record<string, unknown> | null): Promise<void> {
  const put = (s: Record<string, unknown> | null) => {
    const w = window as unknown as { __LUMO_CALL_SETTINGS__?: unknown }
    if (s) w.__LUMO_CALL_SETTINGS__ = s
    else delete w.__LUMO_CALL_SETTINGS__
  }
  await host.evaluate('main', put, settings)
  for (const p of [li, wang]) await p.page.evaluate(put, settings)
}

beforeAll(async () => {
  server = await startServer({ demo: true })
  turn = await startTurn()
  desktop = await startDesktop()
  host = await launchHost({ server: server.url, desktop, initScript: WATCH_PEERS })
  await signInHost(host, '13800000001')
  li = await callingPerson(server.url, '13800000002')
  wang = await callingPerson(server.url, '13800000003')
}, 180_000)

afterAll(async () => {
  for (const p of [li, wang]) await p?.browser.close()
  if (host && process.env.LUMO_E2E_HOST_LOG) console.log(await host.log())
  await host?.stop()
  await desktop?.stop()
  await turn?.stop()
  await server?.stop()
})

afterEach(async () => {
  await setCallSettings(null)
  // Leave no call open for the next test, whatever this one did.
  if (await hostHas('.rtc-window button[title="挂断"]')) await hostClick('.rtc-window button[title="挂断"]')
  for (const p of [li, wang]) {
    if ((await browserButton(p, '挂断').count()) > 0) await browserButton(p, '挂断').click()
  }
  await until('no call window on the host', async () => !(await hostHas('.rtc-window')), 15_000)
})

describe('one-to-one calls between the host and a browser', () => {
  it('the host calls with video: both sides receive media, the host plays the sound and shows the video, hang-up leaves records', async () => {
    await openHostChatWith(li)
    const [hostBefore, liBefore] = [await hostRecords(li.id), await browserRecords(li, zhangId)]
    await hostClick('.chat-tools button[title="视频通话"]')
    await callWindow(li).waitFor()
    expect(await callWindow(li).locator('.peer-name').innerText()).toBe('张三')
    await browserButton(li, '接听').click()
    await allReceiving([li], 1)
    // The browser's sound reaches the host's sound server.
    await until('a playing stream on the host', async () => (await soundStreams(desktop)).playing > 0)
    // Both video areas are native views placed over the page.
    await until('views placed', async () => ((await host.trace()).match(/invoke main rtc\|view_place/g) ?? []).length >= 2)
    // The host's camera (the engine's 640×480 test picture) plays in the browser's large video.
    await until('the host camera in the browser', () =>
      li.page.evaluate(() => {
        const large = document.querySelector<HTMLVideoElement>('.rtc-window .video-large video')
        return large !== null && large.videoWidth === 640 && large.videoHeight === 480 && !large.paused
      }),
    )
    await shootBoth(li, 'video-connected')

    await hostClick('.rtc-window button[title="挂断"]')
    await li.page.locator('.el-message', { hasText: '对方开始挂断电话' }).waitFor()
    const mine = await until('the host record', async () => (await hostRecords(li.id)).slice(hostBefore.length)[0])
    const theirs = await until('the browser record', async () => (await browserRecords(li, zhangId)).slice(liBefore.length)[0])
    expect(mine).toMatchObject({ text: '通话结束', type: 'video', mine: true })
    expect(theirs).toMatchObject({ text: '通话结束', type: 'videod', mine: false })
    // Hanging up closed the host's connection and stopped the sound.
    await until('no live connection on the host', async () => (await hostPeers()).length === 0)
    await until('no stream on the host', async () => (await soundStreams(desktop)).playing === 0)
  })

  it('a browser calls the host by voice: the host rings, answers, receives and is hung up on', async () => {
    await openChat(li, zhangId)
    const hostBefore = await hostRecords(li.id)
    await li.page.locator('.chat-tools button[title="语音通话"]').click()
    await until('the host rings', () => hostHas('.rtc-window button[title="接听"]'))
    await hostClick('.rtc-window button[title="接听"]')
    await allReceiving([li], 1)
    await shootBoth(li, 'voice-connected')
    await browserButton(li, '挂断').click()
    await until('the host window closes', async () => !(await hostHas('.rtc-window')))
    const [theirs] = await until('the host record', async () => {
      const fresh = (await hostRecords(li.id)).slice(hostBefore.length)
      return fresh.length > 0 && fresh
    })
    expect(theirs).toMatchObject({ text: '通话结束', type: 'voiced', mine: false })
  })

  it('through a TURN relay only: both sides connect with relayed candidates', async () => {
    await setCallSettings({ iceServers: [turn.iceServer], iceTransportPolicy: 'relay' })
    await hostClick(`.record-item[data-sender="${li.id}"][data-action="0"]`)
    await hostClick('.chat-tools button[title="视频通话"]')
    await browserButton(li, '接听').click()
    const [, [atLi]] = await allReceiving([li], 1)
    // The browser's selected pair is relayed at both ends, so the host sent and received through the relay too.
    expect([atLi.localType, atLi.remoteType]).toEqual(['relay', 'relay'])
  })
})

describe('a group call of the host and two browsers', () => {
  it('every side ends with two connections receiving media, and the meeting ends for all', async () => {
    const data = await restAt<{ groupList: { id: number; name: string }[] }>(server.url, li.api, 'GET', '/account/data')
    const project = Number(data.groupList.find((g) => g.name === 'Lumo 项目组')?.id)
    await restAt(server.url, li.api, 'POST', '/message/group', { groupId: project, content: '开个会', format: 0 })
    await hostClick(`.record-item[data-sender="${project}"][data-action="3"]`)
    await hostClick('.chat-tools button[title="视频通话"]')
    await hostClick(`[data-call-picker] [data-pick-uid="${li.id}"]`)
    await hostClick(`[data-call-picker] [data-pick-uid="${wang.id}"]`)
    await hostClick('[data-call-picker] [data-pick-confirm]')
    for (const p of [li, wang]) {
      const accept = p.page.locator('[data-group-call] [data-control="accept"]')
      await accept.waitFor()
      await until('accept enabled', () => accept.isEnabled())
      await accept.click()
    }
    await allReceiving([li, wang], 2)
    await shootBoth(li, 'group-connected')

    await hostClick('[data-group-call] [data-control="hang-up"]')
    await hostClick('[data-leave="finish"]')
    for (const p of [li, wang]) await p.page.locator('[data-group-call]').waitFor({ state: 'detached', timeout: 15_000 })
    await until('the host window closes', async () => !(await hostHas('[data-group-call]')))
  })
})
