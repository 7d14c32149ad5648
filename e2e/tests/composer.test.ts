import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { entry, openChat, person, rest, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'
import { signIn } from '../support/session'

// Writing in the composer of one browser and reading in another, against the real service.

let server: RunningServer
let zhang: Person // writes in the composer
let li: Person // reads
let zhaoId: number
let groupId: number
const sentByZhang: { path: string; headers: Record<string, string>; body: unknown }[] = []

const chat = (p: Person) => p.page.locator('.chat-messages')
const bubble = (p: Person, text: string) => chat(p).locator('.entry', { hasText: text })
const editor = (p: Person) => p.page.locator('.me-editor-area')
const sendButton = (p: Person) => p.page.locator('.composer-send')

async function write(p: Person, text: string) {
  await editor(p).click()
  await p.page.keyboard.type(text)
}

async function menuOn(p: Person, text: string, item: string) {
  await bubble(p, text).locator('.content').click({ button: 'right' })
  await p.page.locator('.message-menu-item', { hasText: item }).click()
}

beforeAll(async () => {
  server = await startServer({ demo: true })
  zhang = await person(server.url, '13800000001')
  li = await person(server.url, '13800000002')
  zhaoId = (await signIn(server.url, '13800000004', 'lumo123')).user.id
  const data = await rest<{ groupList: { id: number; name: string }[] }>(server.url, zhang.api, 'GET', '/account/data')
  groupId = Number(data.groupList.find((g) => g.name === 'Lumo 项目组')?.id)
  zhang.page.on('request', (req) => {
    const path = new URL(req.url()).pathname
    if (req.method() === 'POST') sentByZhang.push({ path, headers: req.headers(), body: req.postDataJSON() })
  })
}, 120_000)

afterAll(async () => {
  await zhang?.browser.close()
  await li?.browser.close()
  await server?.stop()
})

describe('one-to-one', () => {
  it('text with an emoji arrives as text and picture; the sender sees "未读", then "已读"', async () => {
    await openChat(zhang, li.id)
    await write(zhang, '早上好')
    await zhang.page.locator('[title="选择表情"]').click()
    await zhang.page.locator('.emoji-panel img.face').first().click()
    await sendButton(zhang).click()
    const mine = bubble(zhang, '早上好')
    await mine.locator('.read-mark', { hasText: '未读' }).waitFor()

    await openChat(li, zhang.id)
    const arrived = bubble(li, '早上好')
    await arrived.locator('.msg-text img').waitFor()
    expect(await arrived.locator('.msg-text img').getAttribute('src')).toBeTruthy()
    await mine.locator('.read-mark', { hasText: '已读' }).waitFor()
  })

  it('a sticker leaves the typed text in the editor; the text is kept over a reload and sent after', async () => {
    await write(zhang, '晚上一起吃饭')
    await zhang.page.locator('[title="选择表情"]').click()
    await zhang.page.locator('.emoji-panel img.tab').nth(1).click()
    await zhang.page.locator('.emoji-panel img.sticker').first().click()
    await until('the sticker at the peer', async () => (await chat(li).locator('.format-15').count()) > 0)
    expect(await editor(zhang).innerText()).toBe('晚上一起吃饭')

    await zhang.page.goto(`${server.url}/`)
    await openChat(zhang, li.id)
    await until('the draft back in the editor', async () => (await editor(zhang).innerText()) === '晚上一起吃饭')
    await sendButton(zhang).click()
    await bubble(li, '晚上一起吃饭').waitFor()
    expect(await editor(zhang).innerText()).toBe('')
  })

  it('a cited message shows its cite line on both sides', async () => {
    await menuOn(li, '早上好', '引用')
    await li.page.locator('.cite-box').waitFor()
    await write(li, '收到引用')
    await sendButton(li).click()
    await bubble(li, '收到引用').locator('.cite', { hasText: '早上好' }).waitFor()
    await bubble(zhang, '收到引用').locator('.cite', { hasText: '早上好' }).waitFor()
  })

  it('a recalled message offers "重新编辑" to the sender and reads "撤回了一条消息" at the receiver', async () => {
    await write(zhang, '说错了')
    await sendButton(zhang).click()
    await bubble(li, '说错了').waitFor()
    // Only a confirmed record can be recalled.
    await bubble(zhang, '说错了').locator('.read-mark').waitFor()
    await menuOn(zhang, '说错了', '撤回')
    await chat(zhang).locator('.re-edit', { hasText: '重新编辑' }).waitFor()
    await chat(li).locator('.notice', { hasText: '撤回了一条消息' }).waitFor()
    await until('the recalled text to leave the receiver', async () => (await bubble(li, '说错了').count()) === 0)
  })
})

describe('groups', () => {
  it('mentioning a member marks the group "[有人@你]" in their list', async () => {
    await openChat(zhang, groupId, '3')
    await editor(zhang).click()
    await zhang.page.keyboard.press('Shift+Digit2')
    await zhang.page.locator('.symbol-group .symbol-member', { hasText: '李四' }).click()
    await zhang.page.keyboard.type('请看一下')
    await sendButton(zhang).click()
    await entry(li, groupId, '3').locator('.record-mention', { hasText: '[有人@你]' }).waitFor()
    await bubble(zhang, '请看一下').waitFor()
    const sent = sentByZhang.find((r) => r.path === '/message/group')
    expect(JSON.parse(String((sent?.body as { title?: string }).title))).toMatchObject({ at: [li.id] })
  })

  it('mentioning the robot replaces the draft, and the demo robot answers the text without the mention', async () => {
    await write(zhang, '草稿')
    await zhang.page.keyboard.press('Shift+Digit2')
    await zhang.page.locator('.symbol-tab', { hasText: '机器人' }).click()
    await zhang.page.locator('.symbol-robot', { hasText: '小助手' }).click()
    expect(await editor(zhang).innerText()).not.toContain('草稿')
    await zhang.page.keyboard.type('今天发布吗')
    await sendButton(zhang).click()
    await bubble(zhang, '收到你的消息：今天发布吗').waitFor()
    const hook = sentByZhang.find((r) => r.path === '/demo/robot/webhook')
    expect(hook?.body).toMatchObject({ content: '今天发布吗', uuid: expect.any(String), messageId: expect.anything() })
    expect(hook?.headers['access-token']).toBeUndefined()
  })
})

describe('the mention panel while typing', () => {
  it('filters by what follows "@", Enter picks, Escape closes, and nothing half-typed is sent', async () => {
    await openChat(li, groupId, '3')
    await openChat(zhang, groupId, '3')
    await editor(zhang).click()
    await zhang.page.keyboard.press('Shift+Digit2')
    await zhang.page.keyboard.type('李')
    const members = zhang.page.locator('.symbol-group .symbol-member')
    await until('the panel to show only 李四', async () => (await members.allInnerTexts()).join() === '李四')
    const before = sentByZhang.filter((r) => r.path === '/message/group').length
    await zhang.page.keyboard.press('Enter')
    await zhang.page.locator('.symbol-group').waitFor({ state: 'detached' })
    expect(await editor(zhang).innerText()).toMatch(/^@李四\s+$/)
    expect(sentByZhang.filter((r) => r.path === '/message/group').length).toBe(before)

    await zhang.page.keyboard.type('周五见')
    await zhang.page.keyboard.press('Enter')
    await bubble(li, '周五见').waitFor()
    expect(await bubble(li, '周五见').innerText()).toContain('@李四')
    const sent = sentByZhang.filter((r) => r.path === '/message/group').slice(before)
    expect(sent).toHaveLength(1)
    expect(JSON.parse(String((sent[0].body as { title?: string }).title))).toMatchObject({ at: [li.id] })

    await zhang.page.keyboard.press('Shift+Digit2')
    await zhang.page.keyboard.type('王')
    await zhang.page.locator('.symbol-group').waitFor()
    await zhang.page.keyboard.press('Escape')
    await zhang.page.locator('.symbol-group').waitFor({ state: 'detached' })
    expect(await editor(zhang).innerText()).toBe('@王')
    await editor(zhang).press('Control+a')
    await editor(zhang).press('Delete')
  })
})

describe('mentioning from an avatar', () => {
  it('the avatar menu of a member\'s group message puts "@" and the name into the editor', async () => {
    await rest(server.url, li.api, 'POST', '/message/group', { groupId, content: '谁来评审', format: 0, title: '{}' })
    await openChat(zhang, groupId, '3')
    await bubble(zhang, '谁来评审').locator('.avatar').click({ button: 'right' })
    await zhang.page.locator('.avatar-menu button', { hasText: '@李四' }).click()
    await until('the mention in the editor', async () => (await editor(zhang).innerText()).includes('@李四'))
    await zhang.page.keyboard.type('我来')
    await sendButton(zhang).click()
    await until('the mention sent', () => sentByZhang.find((r) => r.path === '/message/group' && JSON.stringify(r.body).includes('我来')))
    const sent = sentByZhang.find((r) => r.path === '/message/group' && JSON.stringify(r.body).includes('我来'))
    expect(JSON.parse(String((sent?.body as { title?: string }).title))).toMatchObject({ at: [li.id] })
  })
})

describe('a conversation I was removed from', () => {
  it('stores the message as failed without sending it, and refuses the resend', async () => {
    // Nothing in the client marks an entry removed yet (the friend-deletion push has no
    // handler), so the flag is set in the page's own database, as that handler will.
    await zhang.page.evaluate(
      ({ db, me, peer }) =>
        new Promise<void>((done, fail) => {
          const open = indexedDB.open(db)
          open.onerror = () => fail(open.error)
          open.onsuccess = () => {
            const store = open.result.transaction('Replys', 'readwrite').objectStore('Replys')
            const all = store.getAll()
            all.onsuccess = () => {
              const row = (all.result as { sender: number; receiver: number; type: string }[]).find(
                (r) => r.sender === peer && r.receiver === me && r.type === 'chat',
              )
              if (!row) return fail(new Error('no entry for the peer'))
              const put = store.put({ ...row, remove: 1 })
              put.onsuccess = () => done()
              put.onerror = () => fail(put.error)
            }
          }
        }),
      { db: `zunoWeb_${zhang.id}`, me: zhang.id, peer: zhaoId },
    )
    await openChat(zhang, zhaoId)
    const before = sentByZhang.filter((r) => r.path === '/message').length
    await write(zhang, '还在吗')
    await sendButton(zhang).click()
    const failed = bubble(zhang, '还在吗').locator('[title="重新发送"]')
    await failed.waitFor()
    await failed.click()
    await zhang.page.locator('.el-message', { hasText: '您已被移出、删除或者禁言!' }).waitFor()
    expect(sentByZhang.filter((r) => r.path === '/message').length).toBe(before)
  })
})
