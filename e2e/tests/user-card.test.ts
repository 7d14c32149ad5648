import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { entry, localRows, openChat, person as signedIn, rest as restAt, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'
import { signIn, type Session } from '../support/session'

// The user card opened from a chat's avatars, and the one-to-one chat settings drawer,
// between real people in their own browsers against the real service.

let server: RunningServer
const people: Person[] = []
let wang: Person
let zhao: Person
let zhang: Session

const rest = <T = unknown>(session: Session, method: string, path: string, body?: unknown) =>
  restAt<T>(server.url, session, method, path, body)
const send = (from: Session, to: number, content: string) => rest(from, 'POST', '/message', { uid: to, content, format: 0 })

async function person(telephone: string): Promise<Person> {
  const p = await signedIn(server.url, telephone)
  people.push(p)
  return p
}

const card = (p: Person) => p.page.getByRole('dialog', { name: '名片' })

/** Clicks the avatar of the newest message from someone else; answers where. */
async function clickNewestAvatar(p: Person): Promise<{ x: number; y: number }> {
  const avatar = p.page.locator('.chat-messages .bubble-row.others .avatar').last()
  await avatar.scrollIntoViewIfNeeded()
  const box = await avatar.boundingBox()
  if (!box) throw new Error('the avatar is not shown')
  const at = { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) }
  await p.page.mouse.click(at.x, at.y)
  return at
}

beforeAll(async () => {
  server = await startServer({ demo: true })
  wang = await person('13800000003')
  zhao = await person('13800000004')
  zhang = await signIn(server.url, '13800000001', 'lumo123')
}, 120_000)

afterAll(async () => {
  for (const p of people) await p.browser.close()
  await server?.stop()
})

describe('the user card', () => {
  it('opens at the pointer, and near the bottom right of a small window stays wholly inside it', async () => {
    await send(zhao.api, wang.id, '看看我的名片')
    await openChat(wang, zhao.id)
    await wang.page.locator('.chat-messages', { hasText: '看看我的名片' }).waitFor()

    const roomy = await clickNewestAvatar(wang)
    await expect.poll(async () => (await card(wang).boundingBox())?.x, { timeout: 20_000 }).toBeCloseTo(roomy.x, 0)
    expect((await card(wang).boundingBox())?.y).toBeCloseTo(roomy.y, 0)
    await expect.poll(() => card(wang).innerText(), { timeout: 20_000 }).toContain('发消息')
    const text = await card(wang).innerText()
    for (const shown of ['赵六', '+8613800000004', `ID: ${zhao.id}`, '在路上']) expect(text).toContain(shown)
    // Friends: no friend request; calls (the browser has WebRTC) and the friend's moments are offered.
    for (const shown of ['视频', '语音', '朋友圈']) expect(text).toContain(shown)
    expect(text).not.toContain('添加好友')
    await wang.page.keyboard.press('Escape')
    await card(wang).waitFor({ state: 'detached' })

    const view = { width: 560, height: 440 }
    await wang.page.setViewportSize(view)
    const cramped = await clickNewestAvatar(wang)
    await card(wang).locator('[data-action="message"]').waitFor()
    expect(cramped.x + 300).toBeGreaterThan(view.width)
    const box = await until('the card placed', async () => {
      const b = await card(wang).boundingBox()
      if (!b) return false
      return (await card(wang).evaluate((el) => getComputedStyle(el).visibility)) === 'visible' && b
    })
    expect(box.x).toBeGreaterThanOrEqual(0)
    expect(box.y).toBeGreaterThanOrEqual(0)
    expect(box.x + box.width).toBeLessThanOrEqual(view.width)
    expect(box.y + box.height).toBeLessThanOrEqual(view.height)
    // Still where the click was: the pointer lies on the card.
    expect(cramped.x).toBeGreaterThanOrEqual(box.x)
    expect(cramped.x).toBeLessThanOrEqual(box.x + box.width)
    expect(cramped.y).toBeGreaterThanOrEqual(box.y)
    expect(cramped.y).toBeLessThanOrEqual(box.y + box.height)

    // A click on the bare title bar (the side menu's bottom corner now opens the settings).
    await wang.page.mouse.click(260, 20)
    await card(wang).waitFor({ state: 'detached' })
    await wang.page.setViewportSize({ width: 1280, height: 720 })
  })

  it('"发消息" closes the card and opens the chat with that user', async () => {
    const { groupList } = await rest<{ groupList: { id: number; name: string }[] }>(zhang, 'GET', '/account/data')
    const group = groupList.find((g) => g.name === 'Lumo 项目组')
    if (!group) throw new Error('demo group "Lumo 项目组" missing')
    await rest(zhang, 'POST', '/message/group', { groupId: group.id, content: '群里的消息', format: 0 })
    await openChat(wang, group.id, '3')
    await wang.page.locator('.chat-messages', { hasText: '群里的消息' }).waitFor()

    await clickNewestAvatar(wang)
    await card(wang).getByText('张三').waitFor()
    await card(wang).locator('[data-action="message"]').click()
    await wang.page.waitForURL((url) => url.searchParams.get('id') === String(zhang.user.id) && url.searchParams.get('action') === '0')
    await card(wang).waitFor({ state: 'detached' })
    await wang.page.locator('.chat-name', { hasText: '张三' }).waitFor()
    await entry(wang, zhang.user.id).waitFor()
  })

  it("a stranger's card from a shared contact asks for friendship, and the other side is told", async () => {
    const qian = await person('13800000005')
    await rest(zhao.api, 'POST', '/message', { uid: wang.id, content: JSON.stringify({ id: qian.id, name: '钱七' }), format: 14 })
    await openChat(wang, zhao.id)
    const shared = wang.page.locator('.chat-messages .card', { hasText: '钱七' })
    await shared.waitFor()
    await shared.click()

    await card(wang).getByText('产品即生活').waitFor()
    await expect.poll(() => card(wang).locator('.card-action').allInnerTexts(), { timeout: 20_000 }).toEqual(['添加好友'])
    // The service keeps a stranger's telephone to itself.
    expect(await card(wang).innerText()).not.toContain('+86')
    await card(wang).locator('[data-action="addFriend"]').click()
    const form = wang.page.locator('.el-dialog', { hasText: '添加朋友' })
    expect(await form.locator('textarea').inputValue()).toBe('我是王五')
    await form.locator('textarea').fill('我是王五 & #1')
    await form.getByRole('button', { name: '确定' }).click()
    await wang.page.locator('.el-message', { hasText: '已经发送好友请求' }).waitFor()
    await card(wang).waitFor({ state: 'detached' })

    await qian.page.locator('.menu-bar [title="通讯录"] .menu-count', { hasText: '1' }).waitFor()
    const requests = await localRows(qian, 'News')
    expect(requests).toMatchObject([{ id: wang.id, name: '王五', content: '我是王五 & #1', status: 0, unread: 1 }])
  })
})

describe('the one-to-one chat settings', () => {
  const drawer = (p: Person) => p.page.locator('.el-drawer', { hasText: '聊天设置' })
  const toggle = (p: Person, name: string) => drawer(p).getByRole('switch', { name })
  // The switch's own input is hidden behind its drawn track.
  const flip = (p: Person, name: string) => drawer(p).locator('.set-row', { hasText: name }).locator('.el-switch').click()

  async function openSettings(p: Person, peer: number) {
    await openChat(p, peer)
    await p.page.locator('.chat-tools [title="设置"]').click()
    await drawer(p).getByText('消息免打扰').waitFor()
  }

  async function closeSettings(p: Person) {
    await p.page.keyboard.press('Escape')
    await drawer(p).waitFor({ state: 'hidden' })
  }

  it('do-not-disturb reaches the service, and the muted chat counts no badge', async () => {
    const silencedAtService = async () =>
      (
        await rest<{ silentNotificationList: { targetId: number; type: number }[] }>(wang.api, 'GET', '/account/data/second')
      ).silentNotificationList.some((s) => Number(s.targetId) === zhao.id && Number(s.type) === 1)
    await send(zhao.api, wang.id, '静音前')
    await openSettings(wang, zhao.id)
    expect(await drawer(wang).innerText()).toContain('赵六')
    expect(await toggle(wang, '消息免打扰').isChecked()).toBe(false)
    await flip(wang, '消息免打扰')
    await until('the switch on', () => toggle(wang, '消息免打扰').isChecked())
    await until('the service to keep the chat silent', silencedAtService)
    await closeSettings(wang)

    // Away from the chat, so that what arrives stays unread.
    await wang.page.locator('.menu-bar [title="聊天"]').click()
    await wang.page.waitForURL((url) => url.pathname === '/')
    const muted = entry(wang, zhao.id)
    await send(zhao.api, wang.id, '静音后的消息')
    await muted.locator('.record-preview', { hasText: '静音后的消息' }).waitFor()
    await muted.locator('[title="消息免打扰"]').waitFor()
    expect(await muted.locator('.record-badge').count()).toBe(0)
    expect(await wang.page.locator('.menu-bar [title="聊天"] .menu-count').count()).toBe(0)

    // Unmuted again, the service forgets it and a message counts.
    await openSettings(wang, zhao.id)
    await flip(wang, '消息免打扰')
    await until('the switch off', async () => !(await toggle(wang, '消息免打扰').isChecked()))
    await until('the service to forget the silence', async () => !(await silencedAtService()))
    await closeSettings(wang)
    await wang.page.locator('.menu-bar [title="聊天"]').click()
    await wang.page.waitForURL((url) => url.pathname === '/')
    await send(zhao.api, wang.id, '又能提醒了')
    await muted.locator('.record-badge', { hasText: '1' }).waitFor()
  })

  it('pinning moves the entry to the top, ahead of newer conversations', async () => {
    await send(zhang, wang.id, '张三的旧消息')
    await send(zhao.api, wang.id, '赵六的新消息')
    const first = wang.page.locator('.record-item').first()
    await until('the newest on top', async () => (await first.getAttribute('data-sender')) === String(zhao.id))

    await openSettings(wang, zhang.user.id)
    expect(await toggle(wang, '置顶聊天').isChecked()).toBe(false)
    await flip(wang, '置顶聊天')
    await until('the switch on', () => toggle(wang, '置顶聊天').isChecked())
    await until('the pinned entry on top', async () => (await first.getAttribute('data-sender')) === String(zhang.user.id))
    expect(await first.getAttribute('class')).toContain('pinned')
    await closeSettings(wang)

    await send(zhao.api, wang.id, '更新的消息')
    await entry(wang, zhao.id).locator('.record-preview', { hasText: '更新的消息' }).waitFor()
    expect(await first.getAttribute('data-sender')).toBe(String(zhang.user.id))
  })

  it('"删除好友" after the confirmation ends the friendship on both sides and leaves the chat', async () => {
    const li = await person('13800000002')
    await send(li.api, wang.id, '我是李四')
    await entry(li, wang.id).waitFor()
    await openSettings(wang, li.id)
    await drawer(wang).getByRole('button', { name: '删除好友' }).click()
    const confirm = wang.page.getByRole('dialog', { name: '提示' })
    await confirm.getByText('确定要删除好友吗, 是否继续?').waitFor()
    await confirm.getByRole('button', { name: '确定' }).click()

    await wang.page.waitForURL((url) => url.pathname === '/')
    await entry(wang, li.id).waitFor({ state: 'detached' })
    // The other side is told: its conversation stays listed but is marked removed, and wang is no friend.
    await until('the conversation marked removed on the other side', async () => {
      const entries = await localRows(li, 'Replys')
      const friends = await localRows(li, 'Friends')
      return entries.some((r) => r.type === 'chat' && r.sender === wang.id && r.remove === 1) && !friends.some((r) => r.id === wang.id)
    })
    const { friendList, bothList } = await rest<{ friendList: { id: number }[]; bothList: { id: number }[] }>(
      li.api,
      'GET',
      '/account/data',
    )
    expect([...friendList, ...bothList].map((f) => Number(f.id))).not.toContain(wang.id)
  })
})
