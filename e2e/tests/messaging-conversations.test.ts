import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { entry, openChat, person as signedIn, rest as restAt, storedCopies, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'
import { signIn, type Session } from '../support/session'

// Conversations between two people in two browsers against the real service.
// The peer writes through the REST API (as the composer will).

const ADMIN = 'e2e-conversations'
let server: RunningServer
const people: Person[] = []

const rest = <T = unknown>(session: Session, method: string, path: string, body?: unknown) => restAt<T>(server.url, session, method, path, body)

async function person(telephone: string): Promise<Person> {
  const p = await signedIn(server.url, telephone)
  people.push(p)
  return p
}

async function projectGroup(session: Session): Promise<number> {
  const data = await rest<{ groupList: { id: number; name: string }[] }>(session, 'GET', '/account/data')
  const group = data.groupList.find((g) => g.name === 'Lumo 项目组')
  if (!group) throw new Error('demo group "Lumo 项目组" missing')
  return Number(group.id)
}

const send = (from: Person, to: number, content: string) => rest<string | number>(from.api, 'POST', '/message', { uid: to, content, format: 0 })

let wang: Person // receiver
let zhao: Person // sender

beforeAll(async () => {
  server = await startServer({ demo: true, adminToken: ADMIN })
  wang = await person('13800000003')
  zhao = await person('13800000004')
}, 120_000)

afterAll(async () => {
  for (const p of people) await p.browser.close()
  await server?.stop()
})

describe('conversations in two browsers', () => {
  it('a message appears live with a badge, opening it sends the receipt and the sender sees "已读"', async () => {
    await send(zhao, wang.id, '第一条消息')
    const item = entry(wang, zhao.id)
    await item.locator('.record-badge', { hasText: '1' }).waitFor()
    expect(await item.locator('.record-preview').innerText()).toContain('第一条消息')
    expect(await item.locator('.record-name').innerText()).toBe('赵六')
    await wang.page.locator('.menu-bar [title="聊天"] .menu-count', { hasText: '1' }).waitFor()

    // The sender's own page holds the copy from the other device, still unread.
    await openChat(zhao, wang.id)
    await zhao.page.locator('.chat-messages', { hasText: '第一条消息' }).getByText('未读').waitFor()

    await openChat(wang, zhao.id)
    await wang.page.locator('.chat-messages', { hasText: '第一条消息' }).waitFor()
    await until('the receipt', () => wang.reads.find((r) => r.path === '/message/read'))
    expect(wang.reads[0].body).toMatchObject({ uid: zhao.id, idList: [expect.any(Number)] })
    await item.locator('.record-badge').waitFor({ state: 'detached' })
    await zhao.page.locator('.chat-messages').getByText('已读').waitFor()

    // While the chat is open a new message shows there at once and is read.
    const before = wang.reads.length
    await send(zhao, wang.id, '第二条消息')
    await wang.page.locator('.chat-messages', { hasText: '第二条消息' }).waitFor()
    await until('the single receipt', () => wang.reads.length === before + 1)
    expect(await item.locator('.record-badge').count()).toBe(0)
  })

  it('25 unread: opening reads the newest 20, "5条新消息" reads the rest', async () => {
    await wang.page.locator('.menu-bar [title="聊天"]').click()
    await wang.page.waitForURL((url) => url.pathname === '/')
    for (let i = 1; i <= 25; i++) await send(zhao, wang.id, `批量 ${i}`)
    await entry(wang, zhao.id).locator('.record-badge', { hasText: '25' }).waitFor()
    // Let the last announcements of the burst reach the page before it opens the chat.
    await wang.page.waitForTimeout(1000)
    // Frames are handled concurrently, so a record announced late may be read on
    // its own: what counts is which ids the receipts name, not how they are split.
    const receipted = (from: number) =>
      new Set(wang.reads.slice(from).flatMap((r) => (r.body as { idList: number[] }).idList))
    const before = wang.reads.length
    await openChat(wang, zhao.id)
    const notice = wang.page.getByRole('button', { name: '5条新消息' })
    await notice.waitFor()
    const onOpen = await until('the receipts of the first page', () => receipted(before).size >= 20 && receipted(before))
    expect(onOpen.size).toBe(20)
    const afterOpen = wang.reads.length
    await notice.click()
    const unseen = () => new Set([...receipted(afterOpen)].filter((id) => !onOpen.has(id)))
    const rest = await until('the receipt of the rest', () => unseen().size >= 5 && unseen())
    expect(rest.size).toBe(5)
    await notice.waitFor({ state: 'detached' })
  })

  it('a mention shows "[有人@你]" until the group is opened', async () => {
    const groupId = await projectGroup(zhao.api)
    await wang.page.locator('.menu-bar [title="聊天"]').click()
    await rest(zhao.api, 'POST', '/message/group', { groupId, content: '@王五 请看一下测试包', format: 0 })
    const item = entry(wang, groupId, '3')
    await item.getByText('[有人@你]').waitFor()
    await openChat(wang, groupId, '3')
    await wang.page.locator('.chat-messages', { hasText: '请看一下测试包' }).waitFor()
    await until('the group receipt', () => wang.reads.find((r) => r.path === '/message/read/group'))
    await item.getByText('[有人@你]').waitFor({ state: 'detached' })
  })

  it('recall turns the message into "撤回了一条消息"', async () => {
    await send(zhao, wang.id, '先有会话')
    await openChat(wang, zhao.id)
    const id = await send(zhao, wang.id, '马上撤回')
    await wang.page.locator('.chat-messages', { hasText: '马上撤回' }).waitFor()
    await rest(zhao.api, 'DELETE', `/message/revoke/${id}?action=0`)
    await wang.page.locator('.chat-messages').getByText('撤回了一条消息').waitFor()
    expect(await wang.page.locator('.chat-messages', { hasText: '马上撤回' }).count()).toBe(0)
  })

  it('a message delivered live and again offline is stored once', async () => {
    await send(zhao, wang.id, '先有会话')
    await openChat(wang, zhao.id)
    // The page takes the live copy but the acknowledgement never reaches the service,
    // which therefore offers the message again in the offline list after a reload.
    await wang.page.route('**/message/receive/**', (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ code: 200, data: null }) }),
    )
    const id = Number(await send(zhao, wang.id, '两次投递'))
    await wang.page.locator('.chat-messages', { hasText: '两次投递' }).waitFor()
    await wang.page.unroute('**/message/receive/**')
    const offline = await rest<{ id: string | number }[]>(wang.api, 'GET', '/message/lookup/offline')
    expect(offline.map((m) => Number(m.id))).toContain(id)
    await wang.page.reload()
    await until('the offline list to be taken', async () => !(await rest<{ id: string | number }[]>(wang.api, 'GET', '/message/lookup/offline')).some((m) => Number(m.id) === id))
    expect(await storedCopies(wang, id)).toBe(1)
  })
})

describe('"标为已读" in two tabs of one device', () => {
  it('receipts go out once for what both tabs mark; an unseen burn-after-reading message stays unread on both sides until shown', async () => {
    const second = await wang.browser.context.newPage()
    const receipted: number[] = []
    for (const page of [wang.page, second]) {
      page.on('request', (req) => {
        if (new URL(req.url()).pathname === '/message/read') receipted.push(...(req.postDataJSON() as { idList: number[] }).idList)
      })
    }
    try {
      await wang.page.locator('.menu-bar [title="聊天"]').click()
      await wang.page.waitForURL((url) => url.pathname === '/')
      await second.goto(`${server.url}/`)
      // The conversation exists before the messages that count come.
      await send(zhao, wang.id, '先有会话')
      await entry(wang, zhao.id).waitFor()
      const ids: number[] = []
      for (let i = 1; i <= 3; i++) ids.push(Number(await send(zhao, wang.id, `两个标签页 ${i}`)))
      const burn = Number(await rest<string | number>(zhao.api, 'POST', '/message', { uid: wang.id, content: '没看过的阅后即焚', format: 0, age: 5 }))
      const tabs = [wang.page, second]
      const item = (page: typeof second) => entry({ ...wang, page }, zhao.id)
      // The sender watches the read marks on the copies its other device's sends left here.
      await openChat(zhao, wang.id)
      const badge = async (page: typeof second) => Number((await item(page).locator('.record-badge').allInnerTexts())[0] ?? 0)
      await until('both tabs to count the four', async () => (await badge(wang.page)) >= 4 && (await badge(second)) >= 4)

      // Both tabs mark the conversation read at the same moment, by one clock.
      for (const page of tabs) await item(page).click({ button: 'right' })
      const at = Date.now() + 500
      await Promise.all(
        tabs.map((page) =>
          page.locator('.record-menu li', { hasText: '标为已读' }).evaluate(
            (li: HTMLElement, when) => new Promise<void>((done) => setTimeout(() => (li.click(), done()), when - Date.now())),
            at,
          ),
        ),
      )
      await until('the receipts', () => ids.every((id) => receipted.includes(id)))
      for (const page of tabs) await item(page).locator('.record-badge', { hasText: '1' }).waitFor()

      const mine = (text: string) => zhao.page.locator('.chat-messages .entry', { hasText: text }).locator('.read-mark')
      for (let i = 1; i <= 3; i++) await mine(`两个标签页 ${i}`).filter({ hasText: '已读' }).waitFor()
      // Longer than its five seconds: neither side counts down while the message is unseen.
      await wang.page.waitForTimeout(6000)
      expect(await mine('没看过的阅后即焚').innerText()).toBe('未读')
      // Both marks are long done: each receipt went out once, none for the unseen one.
      expect(receipted.filter((id) => ids.includes(id)).sort()).toEqual([...ids].sort())
      expect(receipted).not.toContain(burn)
      expect(await storedCopies(wang, burn)).toBe(1)

      await openChat(wang, zhao.id)
      await wang.page.locator('.chat-messages .entry', { hasText: '没看过的阅后即焚' }).locator('.burn').waitFor()
      await mine('没看过的阅后即焚').filter({ hasText: '已读' }).waitFor()
      await until('both sides to burn it', async () => (await storedCopies(wang, burn)) === 0 && (await mine('没看过的阅后即焚').count()) === 0, 30_000)
      expect(receipted.filter((id) => id === burn)).toHaveLength(1)
    } finally {
      await second.close()
    }
  }, 120_000)
})

describe('do-not-disturb', () => {
  it('a muted group counts in no badge and its entry shows no number', async () => {
    const zhang = await signIn(server.url, '13800000001', 'lumo123')
    const groupId = await projectGroup(zhang)
    await rest(zhang, 'POST', `/notification/silent?targetId=${groupId}&type=2`)
    // The demo history leaves 张三 one unread message each from 李四 and 赵六, and one in the muted group.
    const p = await person('13800000001')
    const group = entry(p, groupId, '3')
    await group.waitFor()
    await entry(p, zhao.id).locator('.record-badge', { hasText: '1' }).waitFor()
    await p.page.locator('.menu-bar [title="聊天"] .menu-count', { hasText: '2' }).waitFor()
    expect(await group.locator('.record-badge').count()).toBe(0)
    expect(await group.locator('[title="消息免打扰"]').count()).toBe(1)
  })
})
