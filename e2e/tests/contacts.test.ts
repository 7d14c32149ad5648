import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { entry, localRows, openChat, person as signedIn, rest as restAt, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'
import type { Session } from '../support/session'

// Friendships between three people in three browsers against the real service: a request found by
// telephone, accepted with an alias, profile changes and the end of the friendship, each seen by the other side.
// In the demo data 赵六 is friends with 张三, 李四 and 王五 only; 钱七 and 孙八 are colleagues with no friends.

let server: RunningServer
const people: Person[] = []
let zhao: Person
let qian: Person
let sun: Person

const rest = <T = unknown>(session: Session, method: string, path: string, body?: unknown) =>
  restAt<T>(server.url, session, method, path, body)

async function person(telephone: string): Promise<Person> {
  const p = await signedIn(server.url, telephone)
  people.push(p)
  return p
}

const menuBadge = (p: Person) => p.page.locator('.menu-bar [title="通讯录"] .menu-count')
const contactRow = (p: Person, id: number) => p.page.locator(`.friend-list .user-row[data-fid="${id}"]`)
const toast = (p: Person, text: string) => p.page.locator('.el-message', { hasText: text })
const inboxRow = (p: Person, id: number) => p.page.locator(`.inbox-row[data-id="${id}"]`)

async function openContacts(p: Person) {
  await p.page.locator('.menu-bar [title="通讯录"]').click()
  await p.page.waitForURL((url) => url.pathname === '/contact')
}

beforeAll(async () => {
  server = await startServer({ demo: true })
  zhao = await person('13800000004')
  qian = await person('13800000005')
  sun = await person('13800000006')
}, 180_000)

afterAll(async () => {
  for (const p of people) await p.browser.close()
  await server?.stop()
})

describe('friends in three browsers', () => {
  it('a request found by telephone reaches the other side live; "同意" with an alias makes both friends and tells both', async () => {
    await openContacts(zhao)
    expect(await contactRow(zhao, qian.id).count()).toBe(0)
    await zhao.page.locator('.telephone-search input').fill('13800000005')
    await zhao.page.locator('.telephone-search input').press('Enter')
    const layer = zhao.page.locator('.person-layer')
    await layer.getByText('个人信息').waitFor()
    await layer.getByText('钱七').waitFor()
    await layer.getByText(`ID:${qian.id}`).waitFor()
    // A stranger: a request, no chat.
    expect(await layer.getByRole('button', { name: '发消息' }).count()).toBe(0)
    await layer.getByRole('button', { name: '添加好友' }).click()

    const form = zhao.page.locator('.add-friend-dialog')
    await form.getByText('你需要发送验证请求，对方通过你才能添加其为朋友').waitFor()
    const text = form.locator('textarea')
    expect(await text.inputValue()).toBe('我是赵六')
    expect(await text.getAttribute('placeholder')).toBe('输入好友申请理由')
    await text.fill('我是赵六 & #1')
    await form.getByRole('button', { name: '确定' }).click()
    await toast(zhao, '已经发送好友请求').waitFor()
    await layer.waitFor({ state: 'hidden' })

    // The other side: badges on the menu and on "新的朋友", then the row with the whole text.
    await menuBadge(qian).filter({ hasText: '1' }).waitFor()
    await openContacts(qian)
    const newFriends = qian.page.locator('.friend-list .fixed-row', {
      hasText: '新的朋友',
    })
    await newFriends.locator('.row-badge', { hasText: '1' }).waitFor()
    await newFriends.click()
    await qian.page.waitForURL((url) => url.pathname === '/contact/new-friends')
    const row = inboxRow(qian, zhao.id)
    await row.getByText('我是赵六 & #1').waitFor()
    await menuBadge(qian).waitFor({ state: 'detached' })
    await newFriends.locator('.row-badge').waitFor({ state: 'detached' })

    await row.getByRole('button', { name: '同意' }).click()
    const alias = qian.page.locator('.alias-dialog')
    await alias.getByText('备注').waitFor()
    expect(await alias.locator('input').inputValue()).toBe('赵六')
    await alias.locator('input').fill('老赵')
    await alias.getByRole('button', { name: '确定' }).click()
    await row.getByRole('button', { name: '已添加' }).waitFor()
    expect(await row.getByRole('button', { name: '已添加' }).isDisabled()).toBe(true)

    // Both contact lists, without a reload; both conversations tell what happened.
    await contactRow(qian, zhao.id).getByText('老赵').waitFor()
    await contactRow(zhao, qian.id).getByText('钱七').waitFor()
    await qian.page.locator('.menu-bar [title="聊天"]').click()
    await entry(qian, zhao.id).locator('.record-name', { hasText: '老赵' }).waitFor()
    await openChat(qian, zhao.id)
    await qian.page
      .locator('.chat-messages', {
        hasText: '你已添加了赵六，现在可以开始聊天了。',
      })
      .waitFor()
    await zhao.page.locator('.menu-bar [title="聊天"]').click()
    await entry(zhao, qian.id)
      .locator('.record-preview', {
        hasText: '我通过了你的朋友验证请求，现在我们可以开始聊天了',
      })
      .waitFor()
    await openChat(zhao, qian.id)
    await zhao.page
      .locator('.chat-messages', {
        hasText: '我通过了你的朋友验证请求，现在我们可以开始聊天了',
      })
      .waitFor()
  })

  it('a request arriving while the inbox is open shows at once and is read', async () => {
    await openContacts(qian)
    await qian.page.locator('.friend-list .fixed-row', { hasText: '新的朋友' }).click()
    await qian.page.waitForURL((url) => url.pathname === '/contact/new-friends')
    await rest(sun.api, 'POST', `/friend/apply/${qian.id}?message=${encodeURIComponent('我是孙八')}`)
    await inboxRow(qian, sun.id).getByText('我是孙八').waitFor()
    await until('the new request read', async () => {
      const rows = await localRows<{ unread: number }>(qian, 'News')
      return rows.length === 2 && rows.every((r) => r.unread === 0)
    })
    await menuBadge(qian).waitFor({ state: 'detached' })
  })

  it("the top bar filters the contact list; a new name reaches the friend's contact list and the open chat header", async () => {
    await openContacts(zhao)
    // The top bar's box filters the list while a contacts page is shown.
    const box = zhao.page.locator('.route-search input')
    await box.fill('钱')
    await until('the list filtered', async () => (await zhao.page.locator('.friend-list .user-row').count()) === 1)
    await contactRow(zhao, qian.id).waitFor()
    await box.fill('')
    await until('the whole list back', async () => (await zhao.page.locator('.friend-list .user-row').count()) === 4)
    await rest(qian.api, 'PATCH', `/user/name?name=${encodeURIComponent('钱七七')}`)
    await contactRow(zhao, qian.id).getByText('钱七七').waitFor()

    await zhao.page.locator('.menu-bar [title="聊天"]').click()
    await openChat(zhao, qian.id)
    await zhao.page.locator('.chat-title', { hasText: '钱七七' }).waitFor()
    await rest(qian.api, 'PATCH', `/user/name?name=${encodeURIComponent('钱小七')}`)
    await zhao.page.locator('.chat-title', { hasText: '钱小七' }).waitFor()
  })

  it('"删除好友" ends the conversation on both sides; the removed friend\'s message is refused and marked failed', async () => {
    // 钱七 keeps the chat open while 赵六 ends the friendship.
    await qian.page.locator('.menu-bar [title="聊天"]').click()
    await openChat(qian, zhao.id)

    await openContacts(zhao)
    await contactRow(zhao, qian.id).click()
    await zhao.page.waitForURL((url) => url.pathname === '/contact/uinfo' && url.searchParams.get('fid') === String(qian.id))
    await contactRow(zhao, qian.id).and(zhao.page.locator('.active')).waitFor()
    const detail = zhao.page.locator('.user-detail')
    await detail.getByText(`ID:${qian.id}`).waitFor()
    await detail.getByRole('button', { name: '删除好友' }).click()
    const confirm = zhao.page.locator('.el-message-box', {
      hasText: '确定要删除好友吗, 是否继续?',
    })
    await confirm.getByRole('button', { name: '确定' }).click()
    await zhao.page.waitForURL((url) => url.pathname === '/contact')
    await contactRow(zhao, qian.id).waitFor({ state: 'detached' })

    // The entry stays listed, marked removed; the chat refuses what is written there.
    await until('the conversation marked removed', async () => {
      const entries = await localRows<{ sender: number; type: string; remove: number }>(qian, 'Replys')
      return entries.some((e) => e.sender === zhao.id && e.type === 'chat' && e.remove === 1)
    })
    await qian.page.locator('.me-editor-area').click()
    await qian.page.keyboard.type('还在吗')
    await qian.page.locator('.composer-send').click()
    await qian.page.locator('.chat-messages .entry', { hasText: '还在吗' }).locator('.state.failed').waitFor()

    await zhao.page.locator('.menu-bar [title="聊天"]').click()
    expect(await entry(zhao, qian.id).count()).toBe(0)
    await openContacts(qian)
    await qian.page.locator('.friend-list .user-row').first().waitFor()
    expect(await contactRow(qian, zhao.id).count()).toBe(0)
  })
})
