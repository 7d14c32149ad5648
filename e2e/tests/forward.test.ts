import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { entry, openChat, person, rest, storedCopies, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'
import { signIn, type Session } from '../support/session'

// Forwarding through the message menu and the picker in one browser, received in another, against the real service.

interface Forward {
  receiver: { action: string; id: number; age: number }[]
  content: string
  answer: { code: number; data: { id: number; action: string; mid: number; timestamp: number }[] }
}

let server: RunningServer
let zhang: Person // forwards
let li: Person // receives in a browser
let wang: Session // receives on another device (REST only)
let groupId: number
const forwards: Forward[] = []

const bubble = (p: Person, text: string) => p.page.locator('.chat-messages .entry', { hasText: text })
const picker = (p: Person) => p.page.locator('.el-dialog', { has: p.page.locator('.picker-item') })
const pick = (p: Person, type: string, id: number) => picker(p).locator(`.picker-item[data-type="${type}"][data-id="${id}"]`).click()

/** The stored record with this server id, as the page's local database holds it. */
function storedRecord(p: Person, messageId: number) {
  return p.page.evaluate(
    ({ db, id }) =>
      new Promise<Record<string, unknown> | undefined>((done, fail) => {
        const open = indexedDB.open(db)
        open.onerror = () => fail(open.error)
        open.onsuccess = () => {
          const get = open.result.transaction('Messages').objectStore('Messages').index('messageId').get(id)
          get.onsuccess = () => done(get.result as Record<string, unknown> | undefined)
          get.onerror = () => fail(get.error)
        }
      }),
    { db: `zunoWeb_${p.id}`, id: messageId },
  )
}

beforeAll(async () => {
  server = await startServer({ demo: true })
  zhang = await person(server.url, '13800000001')
  li = await person(server.url, '13800000002')
  wang = await signIn(server.url, '13800000003', 'lumo123')
  const data = await rest<{ groupList: { id: number; name: string }[] }>(server.url, zhang.api, 'GET', '/account/data')
  groupId = Number(data.groupList.find((g) => g.name === 'Lumo 项目组')?.id)
  zhang.page.on('response', async (res) => {
    if (new URL(res.url()).pathname !== '/message/forward') return
    const body = res.request().postDataJSON() as Omit<Forward, 'answer'>
    forwards.push({ ...body, answer: (await res.json()) as Forward['answer'] })
  })
}, 120_000)

afterAll(async () => {
  await zhang?.browser.close()
  await li?.browser.close()
  await server?.stop()
})

describe('forwarding', () => {
  it('to two friends and one group: the group request first, three confirmed records, and the receivers get it', async () => {
    const text = `请转发这条 ${Date.now()}`
    await rest(server.url, li.api, 'POST', '/message', { uid: zhang.id, content: text, format: 0, title: '{}' })
    await entry(zhang, li.id).waitFor()
    await openChat(zhang, li.id)
    await bubble(zhang, text).waitFor()

    await bubble(zhang, text).locator('.content').click({ button: 'right' })
    await zhang.page.locator('.message-menu-item', { hasText: '转发' }).click()
    await picker(zhang).locator('.el-dialog__title', { hasText: '发送给' }).waitFor()
    await pick(zhang, 'chat', li.id)
    await pick(zhang, 'group', groupId)
    await pick(zhang, 'chat', wang.user.id)
    expect(await picker(zhang).locator('.picker-chosen').count()).toBe(3)
    await picker(zhang).getByRole('button', { name: '确定' }).click()

    await until('both forward answers', () => forwards.length === 2)
    expect(forwards.map((f) => f.receiver.map((r) => [r.action, r.id]))).toEqual([
      [['3', groupId]],
      [
        ['0', li.id],
        ['0', wang.user.id],
      ],
    ])
    expect(forwards.every((f) => f.content === text && f.answer.code === 200)).toBe(true)
    const [toGroup, toLi, toWang] = forwards.flatMap((f) => f.answer.data)

    // Three confirmed records under the ids the service gave, each in its conversation.
    for (const [result, sender, receiver] of [
      [toGroup, groupId, zhang.id],
      [toLi, zhang.id, li.id],
      [toWang, zhang.id, wang.user.id],
    ] as const) {
      const stored = await until(`record ${result.mid}`, () => storedRecord(zhang, result.mid))
      expect(stored).toMatchObject({ sender, receiver, content: text, loading: 0, fail: 0, timestamp: result.timestamp })
    }
    // The copy to 李四 shows in the open chat with 李四, beside the original.
    await until('the copy on the page', async () => (await bubble(zhang, text).count()) === 2)
    await entry(zhang, groupId, '3').waitFor()
    await entry(zhang, wang.user.id).waitFor()
    // The progress layer closes once both requests are done.
    await zhang.page.locator('.el-loading-mask', { hasText: '消息处理中' }).waitFor({ state: 'hidden' })

    // 李四 gets the one-to-one copy and the group copy once each.
    await until('李四 has both copies', async () => (await storedCopies(li, toLi.mid)) === 1 && (await storedCopies(li, toGroup.mid)) === 1)
    expect(await entry(li, groupId, '3').locator('.record-preview').innerText()).toContain(text)
    // 王五 has both waiting on the service.
    const waiting = await rest<{ id: number; action: string; sender: string; content: string }[]>(server.url, wang, 'GET', '/message/lookup/offline')
    expect(
      waiting
        .filter((m) => m.content === text)
        .map((m) => [Number(m.id), m.action, Number(m.sender)])
        .sort(),
    ).toEqual(
      [
        [toGroup.mid, '3', groupId],
        [toWang.mid, '0', zhang.id],
      ].sort(),
    )
  })
})
