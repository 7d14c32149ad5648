import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { entry, openChat, person, rest as restAt, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'
import { signIn, type Session } from '../support/session'

// What a new message raises on the receiving side, with 张三 and 李四 in two browsers
// and 王五 sending from a REST session of his own.

const ADMIN = 'e2e-notifications'
let server: RunningServer
let zhang: Person
let li: Person
let wang: Session
let project: number // Lumo 项目组

const rest = <T = unknown>(session: Session, method: string, path: string, body?: unknown) => restAt<T>(server.url, session, method, path, body)
const send = (from: Session, uid: number, content: string) => rest(from, 'POST', '/message', { uid, content, format: 0 })
// Cards on their way out (the leave transition) no longer count.
const popups = (p: Person) => p.page.locator('.message-popup:not(.popup-leave-active)')
const popup = (p: Person, text: string) => popups(p).filter({ hasText: text })
const popupTexts = (p: Person) => popups(p).locator('.popup-body').allInnerTexts()

async function adminPush(uid: number, message: Record<string, unknown>): Promise<void> {
  const res = await fetch(`${server.url}/admin/push`, {
    method: 'POST',
    headers: { 'x-admin-token': ADMIN, 'content-type': 'application/json' },
    body: JSON.stringify({ uid, timestamp: Date.now(), ...message }),
  })
  const answer = (await res.json()) as { code: number; message?: string }
  if (answer.code !== 200) throw new Error(`admin push: ${answer.message ?? answer.code}`)
}

/** A later message from 王五 whose pop-up shows that everything sent before it was handled. */
async function barrier(p: Person, marker: string): Promise<void> {
  await send(wang, p.id, marker)
  await popup(p, marker).waitFor()
}

async function closeAll(p: Person): Promise<void> {
  while ((await popups(p).count()) > 0) await popups(p).first().getByRole('button', { name: '关闭' }).click()
}

beforeAll(async () => {
  server = await startServer({ demo: true, adminToken: ADMIN })
  zhang = await person(server.url, '13800000001')
  li = await person(server.url, '13800000002')
  wang = await signIn(server.url, '13800000003', 'lumo123')
  const data = await rest<{ groupList: { id: number; name: string }[] }>(zhang.api, 'GET', '/account/data')
  project = Number(data.groupList.find((g) => g.name === 'Lumo 项目组')?.id)
}, 120_000)

afterAll(async () => {
  await zhang?.browser.close()
  await li?.browser.close()
  await server?.stop()
})

describe('new-message notices between two browsers', () => {
  it('the receiver sees a pop-up naming the sender with the text; a click opens that chat', async () => {
    await send(zhang.api, li.id, '今晚一起吃饭吗')
    const card = popup(li, '今晚一起吃饭吗')
    await card.waitFor()
    expect(await card.locator('.popup-title').innerText()).toBe('张三')
    expect(await card.locator('.popup-body').innerText()).toBe('今晚一起吃饭吗')

    await card.click()
    await li.page.waitForURL((url) => url.pathname === '/chat/group-chat' && url.searchParams.get('id') === String(zhang.id) && url.searchParams.get('action') === '0')
    await until('the card to go', async () => (await card.count()) === 0)
  })

  it('my own message sent from another device (109) raises nothing on my page', async () => {
    await closeAll(zhang)
    await send(zhang.api, wang.user.id, '另一台设备发的')
    await entry(zhang, wang.user.id).locator('.record-preview', { hasText: '另一台设备发的' }).waitFor()
    await barrier(zhang, '王五的分隔消息一')
    expect(await popupTexts(zhang)).toEqual(['王五的分隔消息一'])
  })

  it('nothing pops up for the conversation on screen', async () => {
    await closeAll(li)
    await openChat(li, zhang.id)
    await send(zhang.api, li.id, '你正在看的对话')
    await li.page.locator('.chat-messages .entry', { hasText: '你正在看的对话' }).waitFor()
    await barrier(li, '王五的分隔消息二')
    expect(await popupTexts(li)).toEqual(['王五的分隔消息二'])
  })

  it('a robot message in the group on screen pops up under the group\'s name', async () => {
    await closeAll(li)
    await openChat(li, project, '3')
    await adminPush(li.id, { action: '4', sender: String(project), extra: '', format: '0', title: '{}', content: '机器人提醒：站会开始' })
    const card = popup(li, '机器人提醒：站会开始')
    await card.waitFor()
    expect(await card.locator('.popup-title').innerText()).toBe('Lumo 项目组')
  })

  it('a fourth pop-up drops the oldest', async () => {
    await closeAll(li)
    // What is sent before the push channel is bound arrives with the offline read, which raises no notice.
    const bound = li.page.waitForEvent('console', { predicate: (m) => m.text().includes('上线响应'), timeout: 30_000 })
    await li.page.goto(`${server.url}/`)
    await li.page.locator('.record-list').waitFor()
    await bound
    for (const n of ['一', '二', '三', '四']) await send(wang, li.id, `第${n}条提醒`)
    await popup(li, '第四条提醒').waitFor()
    expect(await popupTexts(li)).toEqual(['第二条提醒', '第三条提醒', '第四条提醒'])
  })
})
