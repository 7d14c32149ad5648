import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { answerOf, localRows, openChat, person as signedIn, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'
import { signIn, type Session } from '../support/session'

// Groups between three people in three browsers against the real service: 张三 creates them and
// manages them, 李四 and 王五 are members; each change is checked where the other members see it.
// In the demo data 张三, 李四, 王五 and 赵六 are all friends of each other.

let server: RunningServer
const people: Person[] = []
let zhang: Person
let li: Person
let wang: Person
// 赵六, a friend of all three, is invited; his own device plays no part.
let zhao: { id: number }

interface GroupRecord {
  id: number
  uid: number
  name: string
  notice?: string
  state?: number
  memberList: { uid: number; type: number; alias?: string }[]
}

const answer = <T = unknown>(session: Session, method: string, path: string, body?: unknown) =>
  answerOf<T>(server.url, session, method, path, body)

async function accepted<T = unknown>(session: Session, method: string, path: string, body?: unknown): Promise<T> {
  const reply = await answer<T>(session, method, path, body)
  if (reply.code !== 200) throw new Error(`${method} ${path}: ${reply.message ?? reply.code}`)
  return reply.data
}

const groupAtService = (p: Person, id: number) => accepted<GroupRecord>(p.api, 'GET', `/group/${id}`)
const sendToGroup = (p: Person, id: number, content: string) => answer(p.api, 'POST', '/message/group', { groupId: id, content, format: 0 })

async function person(telephone: string): Promise<Person> {
  const p = await signedIn(server.url, telephone)
  people.push(p)
  return p
}

/** A group's conversation entry: its action is a group one ("3", "3xx") or a robot's ("4"). */
const groupEntry = (p: Person, id: number) => p.page.locator(`.record-item[data-sender="${id}"]:is([data-action^="3"], [data-action="4"])`)
const chatText = (p: Person, text: string) => p.page.locator('.chat-messages .entry', { hasText: text })
const picker = (p: Person, type: 0 | 1) => p.page.locator(`[data-member-picker][data-type="${type}"]`)
const messageBox = (p: Person, text: string) => p.page.locator('.el-message-box', { hasText: text })
const groupPage = (p: Person) => p.page.locator('[data-group-page]')
const groupSet = (p: Person) => p.page.locator('[data-group-set]')

const entryOf = async (p: Person, id: number) =>
  (await localRows<{ sender: number; type: string; remove?: number }>(p, 'Replys')).find((r) => r.type === 'group' && r.sender === id)

const untilJoined = (p: Person, id: number) =>
  until(`the group on ${p.api.user.name}'s device`, async () => (await entryOf(p, id)) !== undefined)

async function showChats(p: Person) {
  await p.page.locator('.menu-bar [title="聊天"]').click()
  await p.page.waitForURL((url) => url.pathname === '/')
}

async function openContacts(p: Person) {
  await p.page.locator('.menu-bar [title="通讯录"]').click()
  await p.page.waitForURL((url) => url.pathname === '/contact')
}

async function openGroupChat(p: Person, id: number) {
  await showChats(p)
  await groupEntry(p, id).click()
  await p.page.waitForURL((url) => url.pathname === '/chat/group-chat' && url.searchParams.get('id') === String(id))
}

/** A group's row of the contact list, which draws only the rows in view: scrolled to until drawn. */
async function contactGroupRow(p: Person, id: number) {
  const row = p.page.locator(`.friend-list .group-row[data-fid="${id}"]`)
  const scroller = p.page.locator('.friend-list .friend-scroll')
  await scroller.evaluate((el) => (el.scrollTop = 0))
  await until(`group ${id} in the contact list`, async () => {
    if (await row.count()) return true
    await scroller.evaluate((el) => (el.scrollTop += el.clientHeight / 2))
    return false
  })
  return row
}

/** The group page, reached from the contact list. */
async function openGroupPage(p: Person, id: number) {
  await openContacts(p)
  await (await contactGroupRow(p, id)).click()
  await p.page.waitForURL((url) => url.pathname === '/contact/ginfo' && url.searchParams.get('fid') === String(id))
  await groupPage(p).locator('[data-member-uid]').first().waitFor()
}

/** The settings drawer beside the open group chat. */
async function openGroupSet(p: Person, id: number) {
  await openGroupChat(p, id)
  await p.page.locator('.chat-tools [title="设置"]').click()
  await groupSet(p).locator('[data-member-uid]').first().waitFor()
}

async function pick(p: Person, type: 0 | 1, picked: readonly { id: number }[]) {
  const layer = picker(p, type)
  await layer.waitFor()
  const scroller = layer.locator('.picker-scroll')
  for (const x of picked) {
    // The list renders the rows in view: scroll down from the top until the row is there.
    const row = layer.locator(`[data-pick-uid="${x.id}"]`)
    // The scroll event is sent at once, so that the rows counted are those of the new position.
    const scrollTo = (top: 'start' | 'further') =>
      scroller.evaluate((el, to) => {
        el.scrollTop = to === 'start' ? 0 : el.scrollTop + el.clientHeight / 2
        el.dispatchEvent(new Event('scroll'))
      }, top)
    await scrollTo('start')
    await until(`the picker row of ${x.id}`, async () => {
      if ((await row.count()) > 0) return true
      await scrollTo('further')
      return false
    })
    await row.first().click()
  }
  await layer.locator('[data-pick-confirm]').click()
}

/** "创建群聊" in the contact list with these friends picked; answers the new group's id. */
async function createFromContacts(owner: Person, invitees: Person[]): Promise<number> {
  await openContacts(owner)
  const created = owner.page.waitForResponse((r) => new URL(r.url()).pathname === '/group' && r.request().method() === 'POST')
  await owner.page.locator('.friend-list .create-group').click()
  await pick(owner, 1, invitees)
  const reply = (await (await created).json()) as { code: number; data: number; message?: string }
  expect(reply.code, reply.message).toBe(200)
  await picker(owner, 1).waitFor({ state: 'hidden' })
  const id = Number(reply.data)
  for (const p of invitees) await untilJoined(p, id)
  return id
}

/** An editable row of the group page: opens its dialog, types, saves. */
async function editRow(p: Person, row: 'name' | 'notice' | 'nickname', text: string) {
  await groupPage(p).locator(`[data-group-row="${row}"]`).click()
  const input = p.page.locator('[data-group-input]')
  await input.fill(text)
  await p.page.locator('[data-group-save]').click()
  await input.waitFor({ state: 'hidden' })
}

async function typeAndSend(p: Person, text: string) {
  await p.page.locator('.me-editor-area').click()
  await p.page.keyboard.type(text)
  await p.page.locator('.composer-send').click()
}

beforeAll(async () => {
  server = await startServer({ demo: true })
  zhang = await person('13800000001')
  li = await person('13800000002')
  wang = await person('13800000003')
  zhao = (await signIn(server.url, '13800000004', 'lumo123')).user
}, 180_000)

afterAll(async () => {
  for (const p of people) await p.browser.close()
  await server?.stop()
})

describe('groups in three browsers', () => {
  it('"创建群聊" with two friends picked: both see the group arrive live, named after them and the creator', async () => {
    await Promise.all([showChats(li), showChats(wang)])
    const id = await createFromContacts(zhang, [li, wang])

    for (const p of [li, wang]) await groupEntry(p, id).locator('.record-name', { hasText: '李四、王五、张三' }).waitFor()
    await openGroupChat(li, id)
    await chatText(li, '张三邀请您加入群聊').waitFor()
    const record = await groupAtService(li, id)
    expect(record).toMatchObject({ name: '李四、王五、张三', uid: zhang.id })
    expect(record.memberList.map((m) => m.uid).sort()).toEqual([zhang.id, li.id, wang.id].sort())

    await openContacts(wang)
    expect(await (await contactGroupRow(wang, id)).innerText()).toContain('李四、王五、张三')
    await showChats(zhang)
    await openGroupChat(zhang, id)
    await chatText(zhang, '新群组已经创建，开始聊天吧！').waitFor()
  })

  it('the "+" tile of a one-to-one chat\'s settings starts a group with that friend already picked', async () => {
    await showChats(zhang)
    await openChat(zhang, li.id)
    await zhang.page.locator('.chat-tools [title="设置"]').click()
    await zhang.page.locator('[data-create-group]').click()
    await picker(zhang, 1).locator(`[data-picked-uid="${li.id}"]`).waitFor()
    const created = zhang.page.waitForResponse((r) => new URL(r.url()).pathname === '/group' && r.request().method() === 'POST')
    await pick(zhang, 1, [wang])
    const id = Number(((await (await created).json()) as { data: number }).data)
    for (const p of [li, wang]) await untilJoined(p, id)
    expect(await groupAtService(wang, id)).toMatchObject({ name: '李四、王五、张三', uid: zhang.id })
    await zhang.page.keyboard.press('Escape')
  })

  it('a member invites a friend with the "+" tile; the others are told who joined', async () => {
    const id = await createFromContacts(zhang, [li, wang])
    await openGroupChat(wang, id)
    await openGroupPage(li, id)
    await groupPage(li).locator('[data-member-add]').click()
    await pick(li, 1, [zhao])
    await groupPage(li).locator(`[data-member-uid="${zhao.id}"]`).waitFor()
    await chatText(wang, '李四邀请赵六加入群聊').waitFor()
    await until("赵六 on 张三's device", async () =>
      (await localRows<{ groupId: number; uid: number }>(zhang, 'Members')).some((m) => m.groupId === id && m.uid === zhao.id),
    )
    expect((await groupAtService(zhang, id)).memberList.map((m) => m.uid)).toContain(zhao.id)
  })

  it("the owner renames and posts a notice, seen live by members; a nickname shows on that member's next message", async () => {
    const id = await createFromContacts(zhang, [li, wang])
    await openGroupChat(li, id)
    await showChats(wang)

    await openGroupPage(zhang, id)
    await editRow(zhang, 'name', '周报小组')
    await li.page.locator('.chat-name', { hasText: '周报小组' }).waitFor()
    await chatText(li, '张三将群名称修改为周报小组').waitFor()
    await groupEntry(wang, id).locator('.record-name', { hasText: '周报小组' }).waitFor()
    expect((await groupAtService(wang, id)).name).toBe('周报小组')

    await editRow(zhang, 'notice', '周五下班前交周报')
    // The notice comes as the owner's bubble.
    const notice = chatText(li, '周五下班前交周报')
    await notice.locator('.content', { hasText: '群公告' }).waitFor()
    expect(await notice.locator('.author').innerText()).toBe('张三')
    await until("the notice on 王五's group", async () =>
      (await localRows<{ id: number; notice?: string }>(wang, 'Groups')).some((g) => g.id === id && g.notice === '周五下班前交周报'),
    )

    await openGroupPage(wang, id)
    await editRow(wang, 'nickname', '小王')
    await until('the nickname at the service', async () =>
      (await groupAtService(li, id)).memberList.some((m) => m.uid === wang.id && m.alias === '小王'),
    )
    expect((await sendToGroup(wang, id, '周报已交')).code).toBe(200)
    await chatText(li, '周报已交').locator('.author', { hasText: '小王' }).waitFor()
  })

  it('mute-all covers a member\'s composer with "禁言中" and the service refuses the member; the owner still speaks', async () => {
    const id = await createFromContacts(zhang, [li, wang])
    await openGroupChat(li, id)
    await openGroupChat(wang, id)

    await openGroupSet(zhang, id)
    await groupSet(zhang).locator('[data-group-switch="mute"]').click()
    await li.page.locator('.composer-muted', { hasText: '禁言中' }).waitFor()
    await until('the group muted at the service', async () => (await groupAtService(li, id)).state === 1)

    const refused = await sendToGroup(li, id, '禁言时偷偷说')
    expect(refused.code).not.toBe(200)
    await zhang.page.keyboard.press('Escape')
    await groupSet(zhang).waitFor({ state: 'hidden' })
    expect(await zhang.page.locator('.composer-muted').count()).toBe(0)
    await typeAndSend(zhang, '群主照常发言')
    // The owner's message arrives after the refused one would have: it never comes.
    await chatText(wang, '群主照常发言').waitFor()
    await chatText(li, '群主照常发言').waitFor()
    expect(await chatText(wang, '禁言时偷偷说').count()).toBe(0)

    await openGroupSet(zhang, id)
    await groupSet(zhang).locator('[data-group-switch="mute"]').click()
    await li.page.locator('.composer-muted').waitFor({ state: 'detached' })
    expect((await sendToGroup(li, id, '解禁了')).code).toBe(200)
    await chatText(wang, '解禁了').waitFor()
    await zhang.page.keyboard.press('Escape')
  })

  it('a member removed by the owner sees the entry marked removed; the others see the member gone; the removed one cannot send', async () => {
    const id = await createFromContacts(zhang, [li, wang])
    await openGroupChat(wang, id)
    await openGroupPage(li, id)
    await groupPage(li).locator(`[data-member-uid="${wang.id}"]`).waitFor()

    await openGroupSet(zhang, id)
    await groupSet(zhang).locator('[data-member-remove]').click()
    await pick(zhang, 0, [wang])
    await messageBox(zhang, '确定将王五等人移除群聊吗?').getByRole('button', { name: '移除' }).click()

    await until("王五's entry marked removed", async () => (await entryOf(wang, id))?.remove === 1)
    await chatText(wang, '张三将您移出群聊').waitFor()
    await groupPage(li).locator(`[data-member-uid="${wang.id}"]`).waitFor({ state: 'detached' })
    await groupSet(zhang).locator(`[data-member-uid="${wang.id}"]`).waitFor({ state: 'detached' })
    expect((await groupAtService(li, id)).memberList.map((m) => m.uid)).not.toContain(wang.id)

    expect((await sendToGroup(wang, id, '我还在吗')).code).not.toBe(200)
    await typeAndSend(wang, '还能发吗')
    await chatText(wang, '还能发吗').locator('.state.failed').waitFor()
    await zhang.page.keyboard.press('Escape')
  })

  it('a member who leaves is gone from the others\' groups with "退出群聊"; the leaver keeps neither the entry nor the messages', async () => {
    const id = await createFromContacts(zhang, [li, wang])
    expect((await sendToGroup(li, id, '走之前说一句')).code).toBe(200)
    await openGroupChat(li, id)
    await chatText(li, '走之前说一句').waitFor()
    await openGroupChat(zhang, id)

    await openGroupSet(wang, id)
    await groupSet(wang).locator('[data-group-action="leave"]').click()
    await messageBox(wang, '确认退出群聊吗？退出后将不再接收群消息！').getByRole('button', { name: '退出' }).click()
    await wang.page.waitForURL((url) => url.pathname === '/')

    await chatText(li, '王五退出群聊').waitFor()
    await chatText(zhang, '王五退出群聊').waitFor()
    await groupEntry(wang, id).waitFor({ state: 'detached' })
    const kept = await localRows<{ sender: number; type: string }>(wang, 'Messages')
    expect(kept.filter((m) => m.type === 'group' && m.sender === id)).toEqual([])
    expect((await groupAtService(zhang, id)).memberList.map((m) => m.uid).sort()).toEqual([zhang.id, li.id].sort())
  })

  it('ownership handed over with "转让群", then dissolved by the new owner: everyone is told, the old owner is refused', async () => {
    const id = await createFromContacts(zhang, [li, wang])
    await openGroupChat(wang, id)
    await openGroupChat(li, id)

    await openGroupPage(zhang, id)
    await groupPage(zhang).locator(`[data-member-uid="${li.id}"]`).click()
    await zhang.page.locator('[data-action="transfer"]').click()
    await messageBox(zhang, '确定将群组转让给李四?').getByRole('button', { name: '转让' }).click()
    await chatText(wang, '群主身份已经转让给李四').waitFor()
    expect((await groupAtService(wang, id)).uid).toBe(li.id)

    const rename = await answer(zhang.api, 'PATCH', `/group/${id}/name?name=${encodeURIComponent('抢回来')}`)
    expect(rename.code).not.toBe(200)
    expect((await groupAtService(wang, id)).name).toBe('李四、王五、张三')

    await openGroupPage(li, id)
    await groupPage(li).locator('[data-group-action="dissolve"]').click()
    await messageBox(li, '确认解散群组吗？解散后将无法找回！').getByRole('button', { name: '解散' }).click()
    await li.page.waitForURL((url) => url.pathname !== '/contact/ginfo')

    await chatText(wang, '李四解散了群组').waitFor()
    for (const p of [zhang, wang])
      await until(`${p.api.user.name}'s entry marked removed`, async () => (await entryOf(p, id))?.remove === 1)
    await showChats(li)
    await groupEntry(li, id).waitFor({ state: 'detached' })
    expect((await answer(zhang.api, 'GET', `/group/${id}`)).code).not.toBe(200)
  })

  it('a member offline while the group changes gets every change at the next start, in order', async () => {
    const id = await createFromContacts(zhang, [li, wang])
    await wang.page.goto('about:blank')

    const rename = (name: string) => accepted(zhang.api, 'PATCH', `/group/${id}/name?name=${encodeURIComponent(name)}`)
    await rename('第一个名字')
    await accepted(zhang.api, 'POST', '/group/notice/add', { groupId: id, text: '离线时的公告' })
    await rename('最后的名字')
    expect((await sendToGroup(li, id, '离线时的消息')).code).toBe(200)

    await wang.page.goto(`${server.url}/`)
    await groupEntry(wang, id).locator('.record-name', { hasText: '最后的名字' }).waitFor()
    await openGroupChat(wang, id)
    await chatText(wang, '离线时的消息').waitFor()
    const texts = await wang.page.locator('.chat-messages .entry').allInnerTexts()
    const at = (text: string) => texts.findIndex((t) => t.includes(text))
    const order = ['将群名称修改为第一个名字', '离线时的公告', '将群名称修改为最后的名字', '离线时的消息'].map(at)
    expect(order.every((i) => i >= 0)).toBe(true)
    expect([...order].sort((a, b) => a - b)).toEqual(order)
    const [group] = (await localRows<{ id: number; name: string; notice?: string }>(wang, 'Groups')).filter((g) => g.id === id)
    expect(group).toMatchObject({ name: '最后的名字', notice: '离线时的公告' })
  })
})
