import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { answerOf, person, rest, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'

// Moments between three people: 王五 publishes, 张三 and 李四 are his friends.

let server: RunningServer
let wang: Person // the author
let zhang: Person // the friend a partly visible moment names
let li: Person // a friend it does not name

beforeAll(async () => {
  server = await startServer({ demo: true })
  ;[wang, zhang, li] = await Promise.all(['13800000003', '13800000001', '13800000002'].map((t) => person(server.url, t)))
}, 120_000)

afterAll(async () => {
  await Promise.all([wang, zhang, li].map((p) => p?.browser.close()))
  await server?.stop()
})

const shots = process.env.MOMENTS_SHOTS
const shoot = async (p: Person, name: string) => {
  if (!shots) return
  // Past the dialogs' fade-in.
  await new Promise((r) => setTimeout(r, 500))
  await p.page.screenshot({ path: `${shots}/${name}.png` })
}

const toast = (p: Person, text: string) => p.page.locator('.el-message', { hasText: text })
const card = (p: Person, text: string) => p.page.locator('.moment-card', { hasText: text })

async function openMoments(p: Person): Promise<void> {
  await p.page.locator('.menu-item[title="朋友圈"]').click()
  await p.page.locator('[data-moments-page]').waitFor()
}

async function refresh(p: Person): Promise<void> {
  const loaded = p.page.waitForResponse((r) => r.url().includes('/moment/timeline/0'))
  await p.page.locator('[data-moment-refresh]').click()
  await loaded
}

/** A PNG drawn in the page, so that the pictures are real ones of some size. */
async function picture(p: Person, hue: number): Promise<Buffer> {
  const dataUrl = await p.page.evaluate((h) => {
    const canvas = document.createElement('canvas')
    canvas.width = 640
    canvas.height = 400
    const context = canvas.getContext('2d')!
    const gradient = context.createLinearGradient(0, 0, 640, 400)
    gradient.addColorStop(0, `hsl(${h}, 70%, 60%)`)
    gradient.addColorStop(1, `hsl(${h + 60}, 70%, 40%)`)
    context.fillStyle = gradient
    context.fillRect(0, 0, 640, 400)
    return canvas.toDataURL('image/png')
  }, hue)
  return Buffer.from(dataUrl.split(',')[1], 'base64')
}

async function publish(p: Person, text: string, prepare: () => Promise<void> = async () => {}): Promise<void> {
  await p.page.locator('[data-moment-publish]').click()
  const dialog = p.page.locator('[data-publish-dialog]')
  await dialog.waitFor()
  await dialog.locator('[data-post-text]').fill(text)
  await prepare()
  await dialog.locator('[data-publish]').click()
  await toast(p, '发布成功!').waitFor()
  await card(p, text).waitFor()
}

describe('moments', () => {
  it('publishes pictures that a friend praises and comments on, and the author is told live', async () => {
    await Promise.all([wang, zhang, li].map(openMoments))
    const pictures = await Promise.all([picture(wang, 200), picture(wang, 20)])
    await publish(wang, '周末去爬山了', async () => {
      const dialog = wang.page.locator('[data-publish-dialog]')
      await dialog.locator('[data-media-input]').setInputFiles(
        pictures.map((buffer, i) => ({
          name: `山${i}.png`,
          mimeType: 'image/png',
          buffer,
        })),
      )
      await until('both picture cards', async () => (await dialog.locator('[data-media-card]').count()) === 2)
      await expect(dialog.locator('[data-place-row]').textContent()).resolves.toContain('未配置地图服务')
      await shoot(wang, 'publish-dialog')
    })
    const mine = card(wang, '周末去爬山了')
    await until('the thumbnails shown', () =>
      mine
        .locator('[data-moment-picture]')
        .evaluateAll((imgs: HTMLImageElement[]) => imgs.length === 2 && imgs.every((i) => i.complete && i.naturalWidth > 0)),
    )

    await refresh(zhang)
    const seen = card(zhang, '周末去爬山了')
    await seen.waitFor()
    await seen.locator('[data-moment-praise]').click()
    await seen.locator('[data-moment-praises]', { hasText: '张三' }).waitFor()
    await seen.locator('[data-moment-comment]').click()
    await seen.locator('[data-comment-input]').fill('风景真好\n\n下次带上我')
    await seen.locator('[data-comment-send]').click()
    await seen.locator('.moment-comment', { hasText: '风景真好' }).waitFor()

    // Live on the author's page: the comment on the card and the count on the bell.
    await mine.locator('.moment-comment', { hasText: '下次带上我' }).waitFor()
    expect(await mine.locator('.moment-comment .comment-text').innerHTML()).toBe('风景真好<br>下次带上我')
    await until('the bell counts both', async () => (await wang.page.locator('[data-moment-bell-count]').textContent()) === '2')
    await shoot(wang, 'timeline')
    await wang.page.locator('[data-moment-bell]').click()
    await wang.page.locator('[data-notice-row]', { hasText: '风景真好' }).waitFor()
    await wang.page.keyboard.press('Escape')
  }, 120_000)

  it('a reply reaches the one replied to live, and a deleted comment with replies leaves them standing', async () => {
    const mine = card(wang, '周末去爬山了')
    await mine.locator('.moment-comment', { hasText: '风景真好' }).click()
    await mine.locator('[data-comment-editor]', { hasText: '回复张三:' }).waitFor()
    await mine.locator('[data-comment-input]').fill('好啊')
    await mine.locator('[data-comment-send]').click()
    await mine.locator('.moment-comment', { hasText: '好啊' }).waitFor()
    expect(await mine.locator('.moment-comment', { hasText: '好啊' }).textContent()).toContain('王五 回复 张三')

    const seen = card(zhang, '周末去爬山了')
    await seen.locator('.moment-comment', { hasText: '好啊' }).waitFor()
    await until('the bell counts the reply', async () => (await zhang.page.locator('[data-moment-bell-count]').textContent()) === '1')

    await seen.locator('.moment-comment', { hasText: '风景真好' }).click({ button: 'right' })
    await zhang.page.locator('[data-comment-delete]').click()
    await seen.locator('.moment-comment', { hasText: '风景真好' }).waitFor({ state: 'detached' })
    // Live on the author's card too; the reply stays on both.
    await mine.locator('.moment-comment', { hasText: '风景真好' }).waitFor({ state: 'detached' })
    for (const c of [seen, mine]) expect(await c.locator('.moment-comment', { hasText: '好啊' }).count()).toBe(1)
    await shoot(zhang, 'timeline-after-delete')
  }, 60_000)

  it('shows a partly visible moment to the friend it names only', async () => {
    await publish(wang, '只给张三看', async () => {
      await wang.page.locator('[data-visibility="2"]').check()
      await wang.page.locator('.visibility-picker [data-pick-uid="1"]').click()
      await shoot(wang, 'visibility-picker')
      await wang.page.locator('.visibility-picker [data-pick-confirm]').click()
      await wang.page.locator('[data-picked-names]', { hasText: '张三' }).waitFor()
    })
    await Promise.all([refresh(zhang), refresh(li)])
    await card(zhang, '只给张三看').waitFor()
    await card(li, '周末去爬山了').waitFor()
    expect(await card(li, '只给张三看').count()).toBe(0)
    // Nor does it leave the service for him by id.
    const id = Number(await card(wang, '只给张三看').getAttribute('data-moment-id'))
    expect((await answerOf(server.url, li.api, 'GET', `/moment/${id}`)).code).not.toBe(200)
  }, 60_000)

  it('refuses an empty post and a malformed link with their texts', async () => {
    await wang.page.locator('[data-moment-publish]').click()
    const dialog = wang.page.locator('[data-publish-dialog]')
    await dialog.locator('[data-publish]').click()
    await toast(wang, '不能发表空内容哟!').waitFor()
    await dialog.locator('[data-tab-link]').click()
    await dialog.locator('[data-link-address]').fill('nolink')
    await dialog.locator('[data-publish]').click()
    await toast(wang, '请填入正确的链接!').waitFor()
    await wang.page.keyboard.press('Escape')
    await dialog.waitFor({ state: 'hidden' })
  }, 60_000)

  it('shows nothing to a friend the author keeps from his moments', async () => {
    await rest(server.url, wang.api, 'POST', `/moment/rule/${li.id}/0`)
    await refresh(li)
    await li.page.locator('[data-moments-empty]').waitFor()
    await rest(server.url, wang.api, 'DELETE', `/moment/rule/${li.id}/0`)
  }, 60_000)

  it("shows the author's pictures on his detail page, which opens his moments", async () => {
    await zhang.page.goto(`${server.url}/contact/uinfo?fid=${wang.id}`)
    await until('the gallery pictures', async () => (await zhang.page.locator('.gallery-picture').count()) === 1)
    await zhang.page.locator('.gallery-row').click()
    await zhang.page.waitForURL((url) => url.pathname === '/fzone' && url.searchParams.get('id') === String(wang.id))
    await card(zhang, '只给张三看').waitFor()
    await card(zhang, '周末去爬山了').waitFor()
    await zhang.page.locator('.menu-item[title="朋友圈"]').click()
    await zhang.page.waitForURL((url) => url.pathname === '/fzone' && !url.searchParams.has('id'))
  }, 60_000)

  it('deletes a moment for everybody', async () => {
    const mine = card(wang, '周末去爬山了')
    await mine.locator('[data-moment-menu]').click()
    await mine.locator('[data-moment-delete]').click()
    await toast(wang, '删除成功!').waitFor()
    await mine.waitFor({ state: 'detached' })
    await refresh(zhang)
    await card(zhang, '只给张三看').waitFor()
    expect(await card(zhang, '周末去爬山了').count()).toBe(0)
  }, 60_000)
})
