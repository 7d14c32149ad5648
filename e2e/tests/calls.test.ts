import { mkdir } from 'node:fs/promises'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import { callingPerson, peerMedia, type MediaState } from '../support/calls'
import { localRows, openChat, rest as restAt, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'
import { signInOnDevice } from '../support/session'
import { startTurn, type RunningTurn } from '../support/turn'

// One-to-one calls between real browsers with Chromium's fake camera and microphone, signalled
// through the real service: 张三 calls 李四, 王五 calls someone already in a call, and 李四's
// second device (a REST session) answers in her place.

// Screenshots of the call window on both sides, to look at; LUMO_E2E_SHOTS puts them elsewhere.
const SHOTS = process.env.LUMO_E2E_SHOTS ?? join(dirname(fileURLToPath(import.meta.url)), '..', 'test-results', 'calls')

let server: RunningServer
let turn: RunningTurn
let zhang: Person
let li: Person
let wang: Person

const rest = <T = unknown>(p: Person, method: string, path: string, body?: unknown) => restAt<T>(server.url, p.api, method, path, body)

const caller = (telephone: string) => callingPerson(server.url, telephone)

/** The newest peer connection of a page. */
const mediaOf = async (p: Person): Promise<MediaState | null> => (await p.page.evaluate(peerMedia)).at(-1) ?? null

const callWindow = (p: Person) => p.page.locator('.rtc-window')
const button = (p: Person, title: string) => callWindow(p).locator(`button[title="${title}"]`)
const toast = (p: Person, text: string) => p.page.locator('.el-message', { hasText: text })

async function statusOf(p: Person): Promise<string> {
  return (await callWindow(p).locator('.peer-status').innerText()).trim()
}

/** Both sides connected and each receiving the other's media. */
async function bothReceiving(a: Person, b: Person): Promise<[MediaState, MediaState]> {
  return until(
    'media both ways',
    async () => {
      const [x, y] = [await mediaOf(a), await mediaOf(b)]
      return (
        x?.state === 'connected' &&
        y?.state === 'connected' &&
        x.inboundBytes > 0 &&
        y.inboundBytes > 0 &&
        ([x, y] as [MediaState, MediaState])
      )
    },
    30_000,
  )
}

interface CallRecordRow {
  text: string
  type: string
  mine: boolean
  callTime: string
}

/** The call records in a person's local database with the peer, oldest first. */
async function callRecords(p: Person, peer: number): Promise<CallRecordRow[]> {
  const rows = await localRows<Record<string, unknown>>(p, 'Messages')
  return rows
    .filter((r) => ['903', '904', '905', '906'].includes(String(r.action)) && [r.sender, r.receiver].map(Number).includes(peer))
    .sort((x, y) => Number(x.id) - Number(y.id))
    .map((r) => {
      const content = JSON.parse(String(r.content)) as { text: string; type: string }
      return { text: content.text, type: content.type, mine: Number(r.sender) === p.id, callTime: String(r.callTime ?? '') }
    })
}

/** Waits until `p` has `count` more call records with `peer` than `before`, and answers the new ones. */
async function newRecords(p: Person, peer: number, before: CallRecordRow[], count = 1): Promise<CallRecordRow[]> {
  return until(`${count} new call record(s)`, async () => {
    const now = await callRecords(p, peer)
    return now.length >= before.length + count && now.slice(before.length)
  })
}

async function windowGone(p: Person): Promise<void> {
  await callWindow(p).waitFor({ state: 'detached', timeout: 10_000 })
}

async function openChatWith(p: Person, peer: Person): Promise<void> {
  if (new URL(p.page.url()).searchParams.get('id') === String(peer.id)) return
  await rest(peer, 'POST', '/message', { uid: p.id, content: `来自${peer.api.user.name}的消息`, format: 0 })
  await openChat(p, peer.id)
}

async function shoot(p: Person, name: string): Promise<void> {
  await mkdir(SHOTS, { recursive: true })
  await p.page.screenshot({ path: join(SHOTS, `${name}.png`) })
}

beforeAll(async () => {
  server = await startServer({ demo: true })
  turn = await startTurn()
  zhang = await caller('13800000001')
  li = await caller('13800000002')
  wang = await caller('13800000003')
  await openChatWith(zhang, li)
}, 180_000)

afterAll(async () => {
  for (const p of [zhang, li, wang]) await p?.browser.close()
  await turn?.stop()
  await server?.stop()
})

afterEach(async () => {
  // Leave no window open for the next test, whatever this one did.
  for (const p of [zhang, li, wang].filter(Boolean)) {
    await p.page.evaluate(() => delete (window as { __LUMO_CALL_SETTINGS__?: unknown }).__LUMO_CALL_SETTINGS__)
    if ((await callWindow(p).count()) > 0 && (await button(p, '挂断').count()) > 0) await button(p, '挂断').click()
    await windowGone(p)
  }
})

describe('a video call between two browsers', () => {
  it('rings, is answered, carries media both ways and leaves a record on both sides when hung up', async () => {
    const [zhangBefore, liBefore] = [await callRecords(zhang, li.id), await callRecords(li, zhang.id)]
    await zhang.page.locator('.chat-tools button[title="视频通话"]').click()
    await callWindow(zhang).waitFor()
    expect(await callWindow(zhang).locator('.rtc-title').innerText()).toBe('视频通话')
    expect(await statusOf(zhang)).toBe('正在等待对方接听')

    await callWindow(li).waitFor()
    expect(await callWindow(li).locator('.peer-name').innerText()).toBe('张三')
    expect(await statusOf(li)).toBe('对方正在请求与您视频通话')
    await shoot(zhang, 'video-dialling-zhang')
    await shoot(li, 'video-ringing-li')

    await button(li, '接听').click()
    const [atZhang, atLi] = await bothReceiving(zhang, li)
    expect([atZhang.localType, atLi.localType]).toEqual(['host', 'host'])
    await callWindow(zhang).locator('.call-timer').waitFor()
    await until('a second of call', async () => (await callWindow(li).locator('.call-timer').innerText()) !== '00:00:00')
    await button(zhang, '麦克风').waitFor()
    await shoot(zhang, 'video-connected-zhang')
    await shoot(li, 'video-connected-li')

    await button(zhang, '挂断').click()
    await toast(li, '对方开始挂断电话').waitFor()
    const [mine] = await newRecords(zhang, li.id, zhangBefore)
    const [theirs] = await newRecords(li, zhang.id, liBefore)
    expect(mine).toMatchObject({ text: '通话结束', type: 'video', mine: true })
    expect(theirs).toMatchObject({ text: '通话结束', type: 'videod', mine: false })
    expect(mine.callTime).toMatch(/^00:00:\d\d$/)
    await zhang.page.locator('.chat-messages .call-record', { hasText: '通话结束' }).last().waitFor()
    await windowGone(zhang)
    await shoot(zhang, 'call-record-zhang')
    await windowGone(li)
    // The page stopped its camera and closed the connection.
    expect((await mediaOf(zhang))?.state).toBe('closed')
  })

  it("a call record's click calls the peer again with the same medium", async () => {
    await zhang.page.locator('.chat-messages .call-record', { hasText: '通话结束' }).last().click()
    await callWindow(li).waitFor()
    expect(await callWindow(zhang).locator('.rtc-title').innerText()).toBe('视频通话')
    expect(await statusOf(li)).toBe('对方正在请求与您视频通话')
  })

  it("the user card's voice button calls its user", async () => {
    await zhang.page.locator('.chat-messages .bubble-row.others .avatar').last().click()
    const userCard = zhang.page.getByRole('dialog', { name: '名片' })
    await userCard.locator('[data-action="voice"]').click()
    await callWindow(li).waitFor()
    expect(await callWindow(zhang).locator('.rtc-title').innerText()).toBe('音频通话')
    expect(await statusOf(li)).toBe('对方正在请求与您语音通话')
  })
})

describe('calls that end before they connect', () => {
  it('the callee rejects: both sides keep a reject record', async () => {
    const [zhangBefore, liBefore] = [await callRecords(zhang, li.id), await callRecords(li, zhang.id)]
    await zhang.page.locator('.chat-tools button[title="语音通话"]').click()
    await callWindow(li).waitFor()
    expect(await callWindow(li).locator('.rtc-title').innerText()).toBe('音频通话')
    expect(await statusOf(li)).toBe('对方正在请求与您语音通话')
    await shoot(li, 'voice-ringing-li')
    await button(li, '挂断').click()
    await toast(zhang, '对方拒绝通话').waitFor()
    expect(await newRecords(zhang, li.id, zhangBefore)).toMatchObject([{ text: '对方已拒绝', type: 'voice', mine: false }])
    expect(await newRecords(li, zhang.id, liBefore)).toMatchObject([{ text: '已拒绝', type: 'voiced', mine: true }])
  })

  it('the caller cancels: the callee is told and both keep a cancel record', async () => {
    const [zhangBefore, liBefore] = [await callRecords(zhang, li.id), await callRecords(li, zhang.id)]
    await zhang.page.locator('.chat-tools button[title="语音通话"]').click()
    await callWindow(li).waitFor()
    await button(zhang, '挂断').click()
    await toast(li, '对方取消呼叫').waitFor()
    expect(await newRecords(zhang, li.id, zhangBefore)).toMatchObject([{ text: '已取消', mine: true }])
    expect(await newRecords(li, zhang.id, liBefore)).toMatchObject([{ text: '对方已取消', mine: false }])
    await windowGone(li)
  })

  it('nobody answers within the ring timeout: the caller cancels on its own', async () => {
    await zhang.page.evaluate(() => Object.assign(window, { __LUMO_CALL_SETTINGS__: { ringTimeoutMs: 3000 } }))
    const [zhangBefore, liBefore] = [await callRecords(zhang, li.id), await callRecords(li, zhang.id)]
    await zhang.page.locator('.chat-tools button[title="视频通话"]').click()
    await callWindow(li).waitFor()
    await toast(zhang, '正在取消通话').waitFor()
    await toast(li, '对方取消呼叫').waitFor()
    expect(await newRecords(zhang, li.id, zhangBefore)).toMatchObject([{ text: '已取消', type: 'video', mine: true }])
    expect(await newRecords(li, zhang.id, liBefore)).toMatchObject([{ text: '对方已取消', type: 'videod', mine: false }])
    await windowGone(li)
  })
})

describe('busy and other devices', () => {
  it('a third caller is answered busy and the running call goes on', async () => {
    await zhang.page.locator('.chat-tools button[title="语音通话"]').click()
    await button(li, '接听').click()
    await bothReceiving(zhang, li)
    await callWindow(li).locator('.call-timer').waitFor()
    await shoot(li, 'voice-connected-li')

    await openChatWith(wang, li)
    const wangBefore = await callRecords(wang, li.id)
    const liBefore = await callRecords(li, wang.id)
    await wang.page.locator('.chat-tools button[title="语音通话"]').click()
    await toast(wang, '对方忙线中').waitFor()
    expect(await newRecords(wang, li.id, wangBefore)).toMatchObject([{ text: '对方正忙', type: 'voice', mine: false }])
    await windowGone(wang)
    // 李四 saw nothing of it: still in the call with 张三, which still carries media.
    expect(await callWindow(li).locator('.peer-name').innerText()).toBe('张三')
    expect(await callRecords(li, wang.id)).toEqual(liBefore)
    const before = (await mediaOf(li))!.inboundBytes
    await until('more media', async () => ((await mediaOf(li))?.inboundBytes ?? 0) > before)
    expect((await mediaOf(li))?.state).toBe('connected')
  })

  it("answered on the callee's other device: the ringing window closes without a record, and the next call rings", async () => {
    const liBefore = await callRecords(li, zhang.id)
    await zhang.page.locator('.chat-tools button[title="语音通话"]').click()
    await callWindow(li).waitFor()
    const phone = await signInOnDevice(server.url, li.api, '13800000002', 'li-phone')
    await restAt(server.url, phone, 'POST', '/webrtc/accept', { targetId: zhang.id, audio: true, video: true })
    await toast(li, '已经在其他设备接听').waitFor()
    await windowGone(li)
    expect(await callRecords(li, zhang.id)).toEqual(liBefore)
    await button(zhang, '挂断').click()
    await windowGone(zhang)

    await zhang.page.locator('.chat-tools button[title="语音通话"]').click()
    await callWindow(li).waitFor()
    expect(await statusOf(li)).toBe('对方正在请求与您语音通话')
  })

  it('refuses to start a second call from the same page while one rings', async () => {
    await zhang.page.locator('.chat-tools button[title="语音通话"]').click()
    await callWindow(li).waitFor()
    await zhang.page.locator('.chat-tools button[title="视频通话"]').click()
    await toast(zhang, '当前正在通话中').waitFor()
    expect(await callWindow(zhang).locator('.rtc-title').innerText()).toBe('音频通话')
  })
})

describe('through a TURN relay only', () => {
  it('connects with relayed candidates on both sides', async () => {
    for (const p of [zhang, li]) {
      await p.page.evaluate(
        (iceServer) => Object.assign(window, { __LUMO_CALL_SETTINGS__: { iceServers: [iceServer], iceTransportPolicy: 'relay' } }),
        turn.iceServer,
      )
    }
    await zhang.page.locator('.chat-tools button[title="视频通话"]').click()
    await button(li, '接听').click()
    const [atZhang, atLi] = await bothReceiving(zhang, li)
    expect([atZhang.localType, atZhang.remoteType, atLi.localType, atLi.remoteType]).toEqual(['relay', 'relay', 'relay', 'relay'])
  })
})
