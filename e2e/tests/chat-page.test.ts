import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { entry, openChat, person, rest as restAt, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'
import { signIn, type Session } from '../support/session'

// The offline list, whatever device query it carries.
const OFFLINE_LIST = /\/message\/lookup\/offline(\?|$)/

// What the open chat page shows and counts, with 张三 and 李四 in two browsers and
// 王五 and 赵六 writing over the REST API. The demo's first group has the same id
// as 张三, and its second the same id as 李四.

let server: RunningServer
let zhang: Person
let li: Person
let wang: Session
let zhao: Session
let project: number // Lumo 项目组: 张三, 李四, 王五, 赵六

const rest = <T = unknown>(session: Session, method: string, path: string, body?: unknown) => restAt<T>(server.url, session, method, path, body)
const chat = (p: Person) => p.page.locator('.chat-messages')
const bubble = (p: Person, text: string) => chat(p).locator('.entry', { hasText: text })
const toUser = (from: Session, uid: number, content: string, age?: number) =>
  rest<string | number>(from, 'POST', '/message', { uid, content, format: 0, ...(age ? { age } : {}) })
const toGroup = (from: Session, groupId: number, content: string) => rest(from, 'POST', '/message/group', { groupId, content, format: 0 })

/** The numbers the conversation entries show, summed, and the chat tab's number (0 when none shows). */
async function badges(p: Person): Promise<{ entries: number; menu: number }> {
  const shown = await p.page.locator('.record-item .record-badge').allInnerTexts()
  // Read at once: the count may go while it is looked at.
  const [menu] = await p.page.locator('.menu-bar [title="聊天"] .menu-count').allInnerTexts()
  return {
    entries: shown.reduce((sum, text) => sum + Number(text), 0),
    menu: menu === undefined ? 0 : Number(menu),
  }
}

beforeAll(async () => {
  server = await startServer({ demo: true })
  zhang = await person(server.url, '13800000001')
  li = await person(server.url, '13800000002')
  wang = await signIn(server.url, '13800000003', 'lumo123')
  zhao = await signIn(server.url, '13800000004', 'lumo123')
  const data = await rest<{ groupList: { id: number; name: string }[] }>(zhang.api, 'GET', '/account/data')
  project = Number(data.groupList.find((g) => g.name === 'Lumo 项目组')?.id)
}, 120_000)

afterAll(async () => {
  await zhang?.browser.close()
  await li?.browser.close()
  await server?.stop()
})

describe('a live record is shown only in its own conversation', () => {
  it('张三\'s group messages stay out of 李四\'s open private chat with 张三', async () => {
    // The fault needs a group whose id is a user's id: the demo data gives one.
    expect(project).toBe(zhang.id)
    await openChat(li, zhang.id)
    const group = entry(li, project, '3')
    const unreadBefore = Number((await group.locator('.record-badge').allInnerTexts())[0] ?? 0)
    await toGroup(zhang.api, project, '群里的消息')
    await toGroup(wang, project, '王五在群里说')
    await group.locator('.record-preview', { hasText: '王五在群里说' }).waitFor()
    await toUser(zhang.api, li.id, '私聊的消息')
    await bubble(li, '私聊的消息').waitFor()
    expect(await chat(li).innerText()).not.toMatch(/群里的消息|王五在群里说/)
    // Still unread where they belong, and shown there.
    await group.locator('.record-badge', { hasText: String(unreadBefore + 2) }).waitFor()
    await openChat(li, project, '3')
    await bubble(li, '王五在群里说').waitFor()
    await group.locator('.record-badge').waitFor({ state: 'detached' })
  })
})

describe('burn after reading', () => {
  it('sent while the receiver is in another chat, it counts down only once its own chat shows it, on both sides', async () => {
    // 李四 looks at the group that shares 张三's id; 张三 watches his chat with 李四.
    await openChat(li, project, '3')
    await openChat(zhang, li.id)
    await toUser(zhang.api, li.id, '阅后即焚的消息', 5)
    const mine = bubble(zhang, '阅后即焚的消息')
    await mine.locator('.read-mark', { hasText: '未读' }).waitFor()
    const item = entry(li, zhang.id)
    await item.locator('.record-badge', { hasText: '1' }).waitFor()
    expect(await item.locator('.record-preview').innerText()).toContain('阅后即焚的消息')
    expect(await chat(li).innerText()).not.toContain('阅后即焚的消息')

    // Nothing burns while it is unseen.
    await li.page.waitForTimeout(6000)
    expect(await storedText(li, '阅后即焚的消息')).toBe(1)
    expect(await mine.locator('.read-mark').innerText()).toBe('未读')

    await openChat(li, zhang.id)
    await bubble(li, '阅后即焚的消息').locator('.burn').waitFor()
    await mine.locator('.read-mark', { hasText: '已读' }).waitFor()
    // Both sides delete it when its time is up.
    await bubble(li, '阅后即焚的消息').waitFor({ state: 'detached', timeout: 20_000 })
    await mine.waitFor({ state: 'detached', timeout: 20_000 })
    await until('the receiver\'s entry to follow the deletion', async () => {
      const preview = await item.locator('.record-preview').innerText()
      return !preview.includes('阅后即焚的消息') && (await item.locator('.record-badge').count()) === 0
    })
    expect(await li.page.getByRole('button', { name: /条新消息/ }).count()).toBe(0)
    expect(await storedText(li, '阅后即焚的消息')).toBe(0)
  })
})

describe('the menu badge and the open conversation', () => {
  it('the menu shows the sum of the entries; an open group at its bottom has no badge', async () => {
    await openChat(li, project, '3')
    for (let i = 1; i <= 3; i++) await toGroup(wang, project, `群聊读到底 ${i}`)
    await bubble(li, '群聊读到底 3').waitFor()
    await toUser(zhao, li.id, '赵六的私聊')
    await entry(li, zhao.user.id).locator('.record-badge', { hasText: '1' }).waitFor()
    await until('the menu to count what the entries show', async () => {
      const { entries, menu } = await badges(li)
      return entries === menu && menu === 1
    })
    expect(await entry(li, project, '3').locator('.record-badge').count()).toBe(0)
    expect(await li.page.getByRole('button', { name: /条新消息/ }).count()).toBe(0)

    await openChat(li, zhao.user.id)
    await bubble(li, '赵六的私聊').waitFor()
    await until('every badge to clear', async () => {
      const { entries, menu } = await badges(li)
      return entries === 0 && menu === 0
    })
  })
})

describe('sending', () => {
  it('one\'s own send while scrolled up brings it into view', async () => {
    for (let i = 1; i <= 30; i++) await toUser(wang, li.id, `填满聊天 ${i}`)
    await entry(li, wang.user.id).locator('.record-preview', { hasText: '填满聊天 30' }).waitFor()
    await openChat(li, wang.user.id)
    await bubble(li, '填满聊天 30').waitFor()
    // Scrolled again on each look: the opening's own scroll to the end may still be pending.
    await until('the list to be scrolled up', () =>
      chat(li).evaluate((el) => {
        el.scrollTo({ top: 0 })
        return el.scrollHeight - el.scrollTop - el.clientHeight > 200
      }),
    )
    await li.page.locator('.me-editor-area').click()
    await li.page.keyboard.type('我自己的消息')
    await li.page.locator('.composer-send').click()
    await until('the own message to be in view at the bottom', () =>
      chat(li).evaluate((el) => {
        const own = Array.from(el.querySelectorAll('.entry')).find((e) => e.textContent?.includes('我自己的消息'))
        if (!own) return false
        const box = own.getBoundingClientRect()
        const view = el.getBoundingClientRect()
        return box.bottom <= view.bottom + 1 && box.top >= view.top && el.scrollHeight - el.scrollTop - el.clientHeight < 10
      }),
      40_000,
    )
  })
})

/** Scrolls the open chat to its top until `expected` texts matching `pattern` are listed; returns them in order. */
async function walkBack(p: Person, pattern: RegExp, expected: number): Promise<string[]> {
  const listed = async () => (await chat(p).locator('.entry .content').allInnerTexts()).map((t) => t.trim()).filter((t) => pattern.test(t))
  // The newest page first: on a loaded machine opening may take a while.
  await until('the newest page to be listed', async () => (await listed()).length > 0, 40_000)
  for (let round = 0; round < 20 && (await listed()).length < expected; round++) {
    const before = (await listed()).length
    await chat(p).evaluate((el) => el.scrollTo({ top: 0 }))
    let scrolled = Date.now()
    await until(
      `older records than the ${before} listed`,
      async () => {
        if ((await listed()).length > before) return true
        // As a reader would, scroll up again once the page has put the view back below the top
        // (a scroll that landed on the top just before that raised no scroll event there).
        if (Date.now() - scrolled > 2_000 && (await chat(p).evaluate((el) => el.scrollTop > 0))) {
          await chat(p).evaluate((el) => el.scrollTo({ top: 0 }))
          scrolled = Date.now()
        }
        return false
      },
      10_000,
    )
  }
  return listed()
}

describe('walking back through a conversation', () => {
  it('live messages stored before the sign-in backlog: every message is reachable once, in time order', async () => {
    await li.page.goto('about:blank')
    for (let i = 1; i <= 25; i++) await toUser(zhao, li.id, `积压 ${i}`)
    // The backlog's answer waits until messages sent after it have arrived live and been stored.
    let asked = false
    let release = () => {}
    const released = new Promise<void>((done) => (release = done))
    await li.page.route(OFFLINE_LIST, async (route) => {
      asked = true
      await released
      await route.continue()
    })
    await li.page.goto(server.url)
    await until('the offline list to be asked for', () => asked)
    await until('the push channel to be bound', async () => {
      await toUser(zhao, li.id, `在线 ${Date.now()}`)
      return (await entry(li, zhao.user.id).count()) > 0 && entry(li, zhao.user.id).locator('.record-preview', { hasText: '在线' }).count()
    })
    for (let i = 1; i <= 3; i++) await toUser(zhao, li.id, `实时 ${i}`)
    await entry(li, zhao.user.id).locator('.record-preview', { hasText: '实时 3' }).waitFor()
    release()
    await until('the backlog to be stored', async () => (await storedText(li, '积压')) === 25)
    await li.page.unroute(OFFLINE_LIST)

    await openChat(li, zhao.user.id)
    const texts = await walkBack(li, /^(积压|实时) \d+$/, 28)
    expect(texts).toEqual([...Array.from({ length: 25 }, (_, i) => `积压 ${i + 1}`), '实时 1', '实时 2', '实时 3'])
  })

  it('an older page keeps the reader at the record that was first: no frame after it shows the list\'s top', async () => {
    for (let i = 1; i <= 45; i++) await toUser(wang, li.id, `往回翻 ${i}`)
    await entry(li, wang.user.id).locator('.record-preview', { hasText: '往回翻 45' }).waitFor()
    await openChat(li, wang.user.id)
    await bubble(li, '往回翻 45').waitFor()
    // Where the view stands at the first frame after each older page is rendered.
    await chat(li).evaluate((el) => {
      const seen: number[] = []
      ;(window as unknown as { framesAfterPage: number[] }).framesAfterPage = seen
      let count = el.children.length
      new MutationObserver(() => {
        if (el.children.length <= count) return
        count = el.children.length
        requestAnimationFrame(() => seen.push(el.scrollTop))
      }).observe(el, { childList: true })
    })
    const texts = await walkBack(li, /^往回翻 \d+$/, 45)
    expect(texts).toEqual(Array.from({ length: 45 }, (_, i) => `往回翻 ${i + 1}`))
    const frames = await li.page.evaluate(() => (window as unknown as { framesAfterPage: number[] }).framesAfterPage)
    expect(frames.length).toBeGreaterThanOrEqual(2)
    expect(frames.filter((top) => top === 0)).toEqual([])
  })

  it('a burst from three senders in a group: each message once, each sender\'s in order', async () => {
    await openChat(li, zhang.id)
    const senders = [
      ['张三', zhang.api],
      ['王五', wang],
      ['赵六', zhao],
    ] as const
    await Promise.all(senders.map(async ([name, session]) => {
      for (let i = 1; i <= 20; i++) await toGroup(session, project, `${name}连发 ${i}`)
    }))
    await until('the burst to be stored', async () => (await storedText(li, '连发')) === 60)
    await openChat(li, project, '3')
    const texts = await walkBack(li, /连发 \d+$/, 60)
    expect(new Set(texts).size).toBe(60)
    expect(texts).toHaveLength(60)
    for (const [name] of senders) {
      const own = texts.filter((t) => t.startsWith(name)).map((t) => Number(t.split(' ')[1]))
      expect(own).toEqual(Array.from({ length: 20 }, (_, i) => i + 1))
    }
  })
})

describe('reloading with a chat open', () => {
  it('the chat shows again after every reload, without a load failure', async () => {
    await openChat(li, zhang.id)
    await toUser(zhang.api, li.id, '重新加载之后')
    await bubble(li, '重新加载之后').waitFor()
    // A slow disk: the database opens well after the restored chat page asks for it.
    await li.page.addInitScript(() => {
      const onsuccess = Object.getOwnPropertyDescriptor(IDBRequest.prototype, 'onsuccess')!
      Object.defineProperty(IDBOpenDBRequest.prototype, 'onsuccess', {
        configurable: true,
        get() {
          return onsuccess.get!.call(this)
        },
        set(handler: ((event: Event) => void) | null) {
          onsuccess.set!.call(this, handler && ((event: Event) => setTimeout(() => handler.call(this, event), 500)))
        },
      })
    })
    const failures: string[] = []
    li.page.on('console', (m) => {
      if (m.type() === 'error' && m.text().includes('会话加载失败')) failures.push(m.text())
    })
    for (let i = 0; i < 4; i++) {
      await li.page.reload()
      await bubble(li, '重新加载之后').waitFor()
      expect(await li.page.locator('.chat-name').innerText()).toBe('张三')
    }
    expect(failures).toEqual([])
  })
})

/** How many stored records of the page's database hold this text. */
function storedText(p: Person, text: string): Promise<number> {
  return p.page.evaluate(
    ({ db, text }) =>
      new Promise<number>((done, fail) => {
        const open = indexedDB.open(db)
        open.onerror = () => fail(open.error)
        open.onsuccess = () => {
          const all = open.result.transaction('Messages').objectStore('Messages').getAll()
          all.onsuccess = () => done((all.result as { content?: string }[]).filter((r) => String(r.content).includes(text)).length)
          all.onerror = () => fail(all.error)
        }
      }),
    { db: `zunoWeb_${p.id}`, text },
  )
}
