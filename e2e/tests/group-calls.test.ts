import { mkdir } from 'node:fs/promises'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { callingPerson, peerMedia } from '../support/calls'
import { localRows, openChat, rest as restAt, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'
import { signInOnDevice } from '../support/session'

// A group video call among three browsers with Chromium's fake camera and microphone, signalled
// through the real service: 张三 calls 李四 from the group "Lumo 项目组", adds 王五 once 李四 is in,
// mutes everyone, 王五 leaves, and 张三 ends the meeting.

const SHOTS = process.env.LUMO_E2E_SHOTS ?? join(dirname(fileURLToPath(import.meta.url)), '..', 'test-results', 'group-calls')

let server: RunningServer
let zhang: Person
let li: Person
let wang: Person
let project: number

const member = (telephone: string) => callingPerson(server.url, telephone)

/** Every peer connection of a page that is not closed. */
const openPeers = async (p: Person) => (await p.page.evaluate(peerMedia)).filter((x) => x.state !== 'closed')

/** Waits until the page has exactly `count` live connections, each connected and receiving media. */
async function receivingFrom(p: Person, count: number): Promise<void> {
  await until(
    `${p.api.user.name}: ${count} connections with media`,
    async () => {
      const peers = await openPeers(p)
      return peers.length === count && peers.every((x) => x.state === 'connected' && x.inboundBytes > 0)
    },
    30_000,
  )
}

const callWindow = (p: Person) => p.page.locator('[data-group-call]')
const tile = (p: Person, of: Person) => callWindow(p).locator(`[data-tile-uid="${of.id}"]`)
const control = (p: Person, name: string) => callWindow(p).locator(`[data-control="${name}"]`)
const toast = (p: Person, text: string) => p.page.locator('.el-message', { hasText: text })

async function pick(p: Person, ...who: Person[]): Promise<void> {
  const picker = p.page.locator('[data-call-picker]')
  await picker.waitFor()
  for (const w of who) await picker.locator(`[data-pick-uid="${w.id}"]`).click()
  await picker.locator('[data-pick-confirm]').click()
  await picker.waitFor({ state: 'detached' })
}

/** Waits for the invitation and accepts it once the local media is ready. */
async function accept(p: Person): Promise<void> {
  await callWindow(p).waitFor()
  const button = control(p, 'accept')
  await until('accept enabled', () => button.isEnabled())
  await button.click()
}

interface GroupCallRow {
  sender: number
  content: string
  callTime: string
  action: string
  unread: number
  extra: string
  memberList: string
}

async function shoot(p: Person, name: string): Promise<void> {
  await mkdir(SHOTS, { recursive: true })
  await p.page.screenshot({ path: join(SHOTS, `${name}.png`) })
}

beforeAll(async () => {
  server = await startServer({ demo: true })
  zhang = await member('13800000001')
  li = await member('13800000002')
  wang = await member('13800000003')
  const data = await restAt<{ groupList: { id: number; name: string }[] }>(server.url, zhang.api, 'GET', '/account/data')
  project = Number(data.groupList.find((g) => g.name === 'Lumo 项目组')?.id)
  await openChat(zhang, project, '3')
}, 180_000)

afterAll(async () => {
  for (const p of [zhang, li, wang]) await p?.browser.close()
  await server?.stop()
})

describe('a group video call of three', () => {
  it("the initiator picks from the group's members and the first invitee connects", async () => {
    await zhang.page.locator('.chat-tools button[title="视频通话"]').click()
    const picker = zhang.page.locator('[data-call-picker]')
    await picker.waitFor()
    expect(await picker.locator('.el-dialog__title').innerText()).toBe('选择群成员')
    // The group's other members are offered, never the initiator (the rows come once the members are read).
    await picker.locator('[data-pick-uid]').first().waitFor()
    const offered = await picker.locator('[data-pick-uid]').evaluateAll((els) => els.map((e) => Number(e.getAttribute('data-pick-uid'))))
    expect(offered.sort()).toEqual([li.id, wang.id, 4].sort())
    // The dialog fades in: shoot it once its transitions are over.
    await picker.evaluate((el) => Promise.all((el.closest('.el-overlay') ?? el).getAnimations({ subtree: true }).map((a) => a.finished)))
    await picker.locator('[data-pick-uid]').first().click()
    await shoot(zhang, 'picker')
    await picker.locator('[data-pick-uid]').first().click()
    await pick(zhang, li)
    await callWindow(zhang).waitFor()
    expect(await callWindow(zhang).locator('.group-title').innerText()).toBe('视频通话')
    expect(await callWindow(zhang).locator('[data-group-clock]').innerText()).toBe('等待接听')

    await callWindow(li).waitFor()
    await until('accept enabled', () => control(li, 'accept').isEnabled())
    await shoot(li, 'ringing-2')
    await accept(li)
    await receivingFrom(zhang, 1)
    await receivingFrom(li, 1)
    await tile(li, zhang).and(li.page.locator('[data-has-stream="1"]')).waitFor()
    await tile(zhang, li).and(zhang.page.locator('[data-has-stream="1"]')).waitFor()
  })

  it('a member added later connects with both who were in the call, and each side sees the two others', async () => {
    await control(zhang, 'add').click()
    const picker = zhang.page.locator('[data-call-picker]')
    await picker.waitFor()
    // Those in the call are marked and cannot be picked again.
    await picker.locator(`[data-pick-uid="${li.id}"].is-in-call`).waitFor()
    await pick(zhang, wang)
    await accept(wang)
    for (const p of [zhang, li, wang]) await receivingFrom(p, 2)
    for (const [p, others] of [
      [zhang, [li, wang]],
      [li, [zhang, wang]],
      [wang, [zhang, li]],
    ] as const) {
      for (const o of others) await tile(p, o).and(p.page.locator('[data-has-stream="1"][data-status=""]')).waitFor()
      expect(await callWindow(p).locator('[data-tile-uid]').count()).toBe(3)
    }
    // Each side counts from its own first media: a second on every clock.
    for (const p of [zhang, li, wang]) {
      await until('a second of call', async () =>
        /^00:00:0[1-9]|^00:00:[1-5]\d/.test(await callWindow(p).locator('[data-group-clock]').innerText()),
      )
    }
    for (const p of [zhang, li, wang]) await shoot(p, `connected-${p.id}`)
  })

  it('the initiator\'s "成员麦克风" mutes the others, who see it on each other\'s tiles and cannot unmute', async () => {
    await control(zhang, 'members-mic').click()
    for (const p of [li, wang]) {
      await control(p, 'mic').and(p.page.locator('.off')).waitFor()
      expect(await control(p, 'mic').isDisabled()).toBe(true)
    }
    await tile(zhang, li).and(zhang.page.locator('[data-mic-off="1"]')).waitFor()
    await tile(zhang, wang).and(zhang.page.locator('[data-mic-off="1"]')).waitFor()
    await tile(li, wang).and(li.page.locator('[data-mic-off="1"]')).waitFor()
    await tile(wang, li).locator('.tile-tag', { hasText: '录音关闭' }).waitFor()
    await shoot(wang, 'muted-by-owner')

    await control(zhang, 'members-mic').click()
    await tile(li, wang).and(li.page.locator('[data-mic-off="0"]')).waitFor()
    expect(await control(wang, 'mic').isDisabled()).toBe(false)
  })

  it('a member who leaves shows "已离开" to the others, who stay connected to each other', async () => {
    await control(wang, 'hang-up').click()
    await callWindow(wang).waitFor({ state: 'detached', timeout: 10_000 })
    for (const p of [zhang, li]) await tile(p, wang).locator('.tile-tag', { hasText: '已离开' }).waitFor()
    await shoot(zhang, 'left-1')
    await receivingFrom(zhang, 1)
    await receivingFrom(li, 1)
  })

  it('"结束会议" closes every window and leaves one record on each side', async () => {
    await control(zhang, 'hang-up').click()
    const dialog = zhang.page.locator('[data-leave-dialog]')
    await dialog.locator('.group-question', { hasText: '你已点击挂断，你想要？' }).waitFor()
    await zhang.page.locator('[data-leave="finish"]').click()
    for (const p of [zhang, li]) await callWindow(p).waitFor({ state: 'detached', timeout: 10_000 })
    expect(await openPeers(zhang)).toEqual([])
    expect(await openPeers(li)).toEqual([])

    const rows = await Promise.all(
      [zhang, li, wang].map((p) =>
        until(`${p.api.user.name}'s record`, async () => (await localRows<GroupCallRow>(p, 'Calls')).slice(-1)[0]),
      ),
    )
    for (const row of rows) {
      expect(row).toMatchObject({ sender: zhang.id, content: '已接通', action: '912', unread: 0 })
      expect(row.callTime).toMatch(/^00:0\d:\d\d$/)
      expect(JSON.parse(row.memberList)).toEqual({ [zhang.id]: '张三', [li.id]: '李四', [wang.id]: '王五' })
    }
    // One call, one tag on every side.
    expect(new Set(rows.map((r) => r.extra)).size).toBe(1)
  })

  it('the record pages list the call and show its details', async () => {
    await zhang.page.locator('.menu-bar [title="多人通话记录"]').click()
    const list = zhang.page.locator('[data-call-records]')
    const row = list.locator('[data-record-id]').first()
    await row.waitFor()
    expect(await row.innerText()).toContain('张三发起了视频通话')
    expect(await row.innerText()).toContain('(3人)张三,李四,王五')
    await row.click()
    const info = zhang.page.locator('[data-call-info]')
    await info.waitFor()
    expect(await info.locator('[data-field="note"]').innerText()).toBe('已接通')
    expect(await info.locator('[data-member-uid]').count()).toBe(3)
    await shoot(zhang, 'call-info')
    // Calling again from the record offers friends with its members picked.
    await info.locator('[data-start="voice"]').click()
    const picker = zhang.page.locator('[data-call-picker]')
    await picker.waitFor()
    expect(await picker.locator('.el-dialog__title').innerText()).toBe('选择联系人')
    const picked = () => picker.locator('[data-picked-uid]').evaluateAll((els) => els.map((e) => Number(e.getAttribute('data-picked-uid'))))
    await until("the record's members picked", async () => (await picked()).length === 2)
    expect((await picked()).sort()).toEqual([li.id, wang.id].sort())
    await picker.locator('.el-dialog__footer button', { hasText: '取消' }).click()
  })
})

/** Closes the window of `p` as its "挂断" would, and waits for it to go. */
async function hangUp(p: Person): Promise<void> {
  if ((await callWindow(p).count()) === 0) return
  await control(p, 'hang-up').click()
  if ((await p.page.locator('[data-leave="quit"]').count()) > 0) await p.page.locator('[data-leave="quit"]').click()
  await callWindow(p).waitFor({ state: 'detached', timeout: 10_000 })
}

const lastRecord = (p: Person, tag: string) =>
  until(`${p.api.user.name}'s record of ${tag}`, async () => (await localRows<GroupCallRow>(p, 'Calls')).find((r) => r.extra === tag))

describe('invitations that are not answered here', () => {
  beforeAll(async () => {
    await zhang.page.locator('.menu-bar [title="聊天"]').click()
    await openChat(zhang, project, '3')
  })

  it('answered on the invitee\'s other device: the ringing window closes with "已经在其他设备接听" and a record of it', async () => {
    await zhang.page.locator('.chat-tools button[title="语音通话"]').click()
    await pick(zhang, li)
    await callWindow(li).waitFor()
    const tag = String(await callWindow(li).getAttribute('data-tag'))
    const phone = await signInOnDevice(server.url, li.api, '13800000002', 'li-phone')
    await restAt(server.url, phone, 'POST', '/webrtc/group/accept', { audio: 1, video: 0, tag })
    await toast(li, '已经在其他设备接听').waitFor()
    await callWindow(li).waitFor({ state: 'detached', timeout: 10_000 })
    expect(await lastRecord(li, tag)).toMatchObject({ content: '已经在其他设备接听', unread: 1, action: '913' })
    await hangUp(zhang)
  })

  it('nobody answers in time: the invitee gives up with a missed record, the initiator marks "超时"', async () => {
    for (const p of [zhang, wang]) await p.page.evaluate(() => Object.assign(window, { __LUMO_CALL_SETTINGS__: { ringTimeoutMs: 3000 } }))
    await zhang.page.locator('.chat-tools button[title="语音通话"]').click()
    await pick(zhang, wang)
    await callWindow(wang).waitFor()
    const tag = String(await callWindow(wang).getAttribute('data-tag'))
    await callWindow(wang).waitFor({ state: 'detached', timeout: 10_000 })
    expect(await lastRecord(wang, tag)).toMatchObject({ content: '取消通话', unread: 1, callTime: '' })
    await tile(zhang, wang).locator('.tile-tag', { hasText: '超时' }).waitFor()
    await hangUp(zhang)
    expect(await lastRecord(zhang, tag)).toMatchObject({ content: '取消通话', unread: 1 })
    for (const p of [zhang, wang])
      await p.page.evaluate(() => delete (window as { __LUMO_CALL_SETTINGS__?: unknown }).__LUMO_CALL_SETTINGS__)
  })
})

describe('busy', () => {
  it('an invitation while in a one-to-one call is answered busy: no window, and the initiator sees "对方正忙"', async () => {
    await openChat(li, zhang.id)
    await li.page.locator('.chat-tools button[title="语音通话"]').click()
    await li.page.locator('.rtc-window').waitFor()
    await openChat(wang, project, '3')
    await wang.page.locator('.chat-tools button[title="语音通话"]').click()
    await pick(wang, li)
    await tile(wang, li).locator('.tile-tag', { hasText: '对方正忙' }).waitFor()
    await shoot(wang, 'voice-busy-3')
    expect(await callWindow(li).count()).toBe(0)
    await control(wang, 'hang-up').click()
    await li.page.locator('.rtc-window button[title="挂断"]').click()
    await toast(zhang, '对方取消呼叫').waitFor()
  })
})
