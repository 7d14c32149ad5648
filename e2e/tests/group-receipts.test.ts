import { afterAll, beforeAll, describe, it } from 'vitest'
import { entry, openChat, person, rest, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'

// "N人已读" under my group messages, with the sender and two members each in a browser.

let server: RunningServer
let zhang: Person // sends
let li: Person // reads
let wang: Person // reads
let groupId: number

const bubble = (p: Person, text: string) => p.page.locator('.chat-messages .entry', { hasText: text }).last()
const readMark = (p: Person, text: string) => bubble(p, text).locator('.read-mark')

async function say(p: Person, text: string) {
  await p.page.locator('.me-editor-area').click()
  await p.page.keyboard.type(text)
  await p.page.locator('.composer-send').click()
  await readMark(p, text).waitFor()
}

async function readsAs(p: Person, text: string, mark: string) {
  let seen = ''
  await until(`"${text}" to read ${mark}`, async () => (seen = await readMark(p, text).innerText()) === mark).catch((e: Error) => {
    throw new Error(`${e.message}; it reads ${seen}`)
  })
}

beforeAll(async () => {
  server = await startServer({ demo: true })
  zhang = await person(server.url, '13800000001')
  li = await person(server.url, '13800000002')
  wang = await person(server.url, '13800000003')
  const data = await rest<{ groupList: { id: number; name: string }[] }>(server.url, zhang.api, 'GET', '/account/data')
  groupId = Number(data.groupList.find((g) => g.name === 'Lumo 项目组')?.id)
}, 120_000)

afterAll(async () => {
  await Promise.all([zhang, li, wang].map((p) => p?.browser.close()))
  await server?.stop()
})

describe('group read counts', () => {
  it('follow the members who read, opening the group or reading live, and stay right after a reload', async () => {
    await entry(zhang, groupId, '3').waitFor()
    await openChat(zhang, groupId, '3')
    await say(zhang, '周会改到三点')
    await say(zhang, '请准备材料')
    await readsAs(zhang, '请准备材料', '0人已读')

    await entry(li, groupId, '3').waitFor()
    await openChat(li, groupId, '3')
    await readsAs(zhang, '周会改到三点', '1人已读')
    await readsAs(zhang, '请准备材料', '1人已读')

    await entry(wang, groupId, '3').waitFor()
    await openChat(wang, groupId, '3')
    await readsAs(zhang, '周会改到三点', '2人已读')
    await readsAs(zhang, '请准备材料', '2人已读')

    // Both members have the group open: they read a new message as it arrives.
    await say(zhang, '地点不变')
    await bubble(li, '地点不变').waitFor()
    await bubble(wang, '地点不变').waitFor()
    await readsAs(zhang, '地点不变', '2人已读')

    // The receipts come again from the offline list at the next start; they count once.
    // Watched from the page itself: a look-up from another session would move the list's mark.
    const acknowledged = zhang.page.waitForRequest((r) => r.url().includes('/message/receive/all'), { timeout: 60_000 })
    await zhang.page.goto(`${server.url}/`)
    await acknowledged
    await entry(zhang, groupId, '3').waitFor()
    await openChat(zhang, groupId, '3')
    await bubble(zhang, '地点不变').waitFor()
    for (const text of ['周会改到三点', '请准备材料', '地点不变']) await readsAs(zhang, text, '2人已读')
  })
})
