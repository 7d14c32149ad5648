import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { answerOf, localRows, openChat, person, rest, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'

// The settings dialog in two browsers against the real service: Enter-to-send, profile changes a friend
// sees live, the account QR code and sign-out. 张三 and 李四 are friends in the demo data.

let server: RunningServer
let zhang: Person
let li: Person

const SHOTS = process.env.LUMO_E2E_SHOTS

const dialog = (p: Person) => p.page.locator('.setting-page')
const editor = (p: Person) => p.page.locator('.me-editor-area')
const bubble = (p: Person, text: string) => p.page.locator('.chat-messages .entry', { hasText: text })

async function openSettings(p: Person, tab: string) {
  if (!(await dialog(p).isVisible())) await p.page.locator('.menu-bar [title="设置"]').click()
  await dialog(p).locator('.setting-tabs li', { hasText: tab }).click()
}

async function closeSettings(p: Person) {
  await dialog(p).locator('.el-dialog__headerbtn').click()
  await dialog(p).waitFor({ state: 'hidden' })
}

async function shot(p: Person, name: string) {
  if (SHOTS) await p.page.screenshot({ path: `${SHOTS}/${name}.png` })
}

beforeAll(async () => {
  server = await startServer({ demo: true })
  // Every sound the page starts, in order. A string, so that the test runner's transform stays out of the page.
  zhang = await person(server.url, '13800000001', 'lumo123', {
    prepare: async (context) => {
      await context.addInitScript(`
        window.played = []
        const play = HTMLMediaElement.prototype.play
        HTMLMediaElement.prototype.play = function () {
          window.played.push(this.src)
          return play.call(this)
        }
      `)
    },
  })
  li = await person(server.url, '13800000002')
}, 120_000)

afterAll(async () => {
  await zhang?.browser.close()
  await li?.browser.close()
  await server?.stop()
})

describe('settings', () => {
  it('"回车键发送消息" off: Enter breaks the line and sends nothing; on again: Enter sends', async () => {
    await openSettings(zhang, '通用')
    const enter = dialog(zhang).locator('.opt-enter')
    await shot(zhang, 'general')
    await enter.click()
    await until('the box unchecked', async () => !(await enter.locator('input').isChecked()))
    await closeSettings(zhang)

    await openChat(zhang, li.id)
    await editor(zhang).click()
    await zhang.page.keyboard.type('第一行')
    await zhang.page.keyboard.press('Enter')
    await zhang.page.keyboard.type('第二行')
    expect(await editor(zhang).innerText()).toContain('第二行')
    expect(await bubble(zhang, '第一行').count()).toBe(0)

    // The page reads the option again when it opens.
    await openSettings(zhang, '通用')
    expect(await enter.locator('input').isChecked()).toBe(false)
    await enter.click()
    await closeSettings(zhang)
    await editor(zhang).click()
    await zhang.page.keyboard.press('Enter')
    await bubble(zhang, '第二行').waitFor()
    await openChat(li, zhang.id)
    await bubble(li, '第二行').waitFor()
  })

  it('"新消息通知声音" off: a new message plays no sound; on again: it does', async () => {
    const played = () =>
      zhang.page.evaluate(() => (window as unknown as { played: string[] }).played.filter((src) => src.endsWith('/message.mp3')).length)
    const send = (text: string) => rest(server.url, li.api, 'POST', '/message', { uid: zhang.id, content: text, format: 0 })
    // Not in the conversation, so each message is announced.
    await zhang.page.locator('.menu-bar [title="通讯录"]').click()
    await openSettings(zhang, '通用')
    await dialog(zhang).locator('.opt-sound-message').click()
    await closeSettings(zhang)
    const before = await played()
    await send('静音时的消息')
    // The pop-up comes right after the sound would have started.
    await zhang.page.locator('.message-popup', { hasText: '静音时的消息' }).waitFor()
    expect(await played()).toBe(before)

    await openSettings(zhang, '通用')
    await dialog(zhang).locator('.opt-sound-message').click()
    await closeSettings(zhang)
    await send('有声音的消息')
    await zhang.page.locator('.message-popup', { hasText: '有声音的消息' }).waitFor()
    expect(await played()).toBe(before + 1)
    await zhang.page.locator('.menu-bar [title="聊天"]').click()
  })

  it('"系统消息提醒" off stores the do-not-disturb row for system messages; the page reads it back', async () => {
    const systemRows = async () =>
      (await localRows<{ targetId: number; type: number }>(zhang, 'Disturbs')).filter((r) => r.type === 3).length
    await openSettings(zhang, '通用')
    const box = dialog(zhang).locator('.opt-system')
    expect(await box.locator('input').isChecked()).toBe(true)
    await box.click()
    await until('the row stored', async () => (await systemRows()) === 1)
    await closeSettings(zhang)
    await openSettings(zhang, '通用')
    await until('the box read back unchecked', async () => !(await box.locator('input').isChecked()))
    await box.click()
    await until('the row gone', async () => (await systemRows()) === 0)
    await closeSettings(zhang)
  })

  it('a new name and signature reach the friend live and stay in the dialog', async () => {
    await li.page.locator('.chat-title', { hasText: '张三' }).waitFor()
    await openSettings(zhang, '设置')
    const profile = dialog(zhang).locator('.profile-tab')

    await profile.locator('.edit-name').click()
    const nameBox = zhang.page.locator('.profile-editor')
    await nameBox.locator('input').fill('张小三')
    await nameBox.locator('.editor-confirm').click()
    await nameBox.waitFor({ state: 'hidden' })
    await profile.locator('.own-name', { hasText: '张小三' }).waitFor()
    await li.page.locator('.chat-title', { hasText: '张小三' }).waitFor()

    await profile.locator('.edit-motto').click()
    await nameBox.locator('textarea').fill('今天也要加油')
    await nameBox.locator('.editor-confirm').click()
    await profile.locator('.own-motto', { hasText: '个性签名： 今天也要加油' }).waitFor()
    await shot(zhang, 'profile')

    // The friend's stored copy follows, and the profile the friend opens shows it.
    await until('the friend stores the signature', async () => {
      const rows = await li.page.evaluate(
        ({ db, id }) =>
          new Promise<{ motto?: string }[]>((done) => {
            const open = indexedDB.open(db)
            open.onsuccess = () => {
              const all = open.result.transaction('Users').objectStore('Users').getAll()
              all.onsuccess = () => done((all.result as { id: number; motto?: string }[]).filter((u) => u.id === id))
            }
          }),
        { db: `zunoWeb_${li.id}`, id: zhang.id },
      )
      return rows.length > 0 && rows.every((u) => u.motto === '今天也要加油')
    })
  })

  it('a picture chosen, cropped and uploaded becomes the 256 × 256 avatar the service serves', async () => {
    await openSettings(zhang, '设置')
    // A 400 × 300 picture, red on the left half, drawn in the page.
    const picture = await zhang.page.evaluate(() => {
      const canvas = document.createElement('canvas')
      canvas.width = 400
      canvas.height = 300
      const g = canvas.getContext('2d')!
      g.fillStyle = '#1e88e5'
      g.fillRect(0, 0, 400, 300)
      g.fillStyle = '#e53935'
      g.fillRect(0, 0, 200, 300)
      return canvas.toDataURL('image/png').split(',')[1]
    })
    await dialog(zhang)
      .locator('.profile-tab input[type="file"]')
      .setInputFiles({
        name: 'me.png',
        mimeType: 'image/png',
        buffer: Buffer.from(picture, 'base64'),
      })
    const crop = zhang.page.locator('.avatar-crop')
    await crop.locator('.cropper-crop-box').waitFor()
    await crop.locator('.crop-confirm').click({ trial: true })
    await shot(zhang, 'crop')
    const uploaded = zhang.page.waitForResponse((res) => res.request().method() === 'POST' && new URL(res.url()).pathname === '/upload')
    await crop.locator('.crop-confirm').click()
    expect((await uploaded).status()).toBe(200)
    await crop.waitFor({ state: 'hidden' })
    expect(await dialog(zhang).locator('.own-avatar').getAttribute('src')).toMatch(/^data:image\/png/)

    const served = await zhang.page.evaluate(async (url) => {
      const img = new Image()
      img.src = `${url}?random=${Date.now()}`
      await img.decode()
      const canvas = document.createElement('canvas')
      canvas.width = img.naturalWidth
      canvas.height = img.naturalHeight
      const g = canvas.getContext('2d')!
      g.drawImage(img, 0, 0)
      const red = (x: number) => g.getImageData(x, 128, 1, 1).data[0] > 200
      return {
        size: [img.naturalWidth, img.naturalHeight],
        leftRed: red(10),
        rightRed: red(246),
      }
    }, `${server.url}/file/zuno-user-icon/${zhang.id}`)
    // The centred square box holds both halves of the picture.
    expect(served).toEqual({
      size: [256, 256],
      leftRed: true,
      rightRed: false,
    })
  })

  it('"同步数据" writes the account snapshot again: a friend lost from the local tables is back', async () => {
    const friend = async () => (await localRows<{ id: number }>(zhang, 'Users')).filter((u) => u.id === li.id).length
    expect(await friend()).toBeGreaterThan(0)
    // The local copy loses a row, as a broken store would.
    await zhang.page.evaluate(
      ({ db, id }) =>
        new Promise<void>((done, fail) => {
          const open = indexedDB.open(db)
          open.onsuccess = () => {
            const tx = open.result.transaction('Users', 'readwrite')
            tx.objectStore('Users').delete(id)
            tx.oncomplete = () => done()
            tx.onerror = () => fail(tx.error)
          }
        }),
      { db: `zunoWeb_${zhang.id}`, id: li.id },
    )
    expect(await friend()).toBe(0)

    await openSettings(zhang, '设置')
    await dialog(zhang).locator('.sync-data').click()
    await zhang.page.locator('.el-message-box', { hasText: '确定要同步系统信息吗？' }).getByRole('button', { name: '确定' }).click()
    await zhang.page.locator('.el-message', { hasText: '同步成功!' }).waitFor()
    expect(await friend()).toBeGreaterThan(0)
  })

  it('"表情包" shows the sticker mall with the packs the service offers', async () => {
    await openSettings(zhang, '表情包')
    await until('the packs listed', async () => (await dialog(zhang).locator('.mall .pack').count()) >= 2)
    await shot(zhang, 'stickers')
  })

  it('"二维码" encodes the account id', async () => {
    await openSettings(zhang, '二维码')
    const code = dialog(zhang).locator('.account-qr')
    await code.waitFor()
    expect(await code.getAttribute('data-text')).toBe(`zuno:uid:${zhang.id}`)
    expect(await code.getAttribute('src')).toMatch(/^data:image\/png;base64,/)
    expect(await code.evaluate((img: HTMLImageElement) => img.naturalWidth)).toBe(128)
    await shot(zhang, 'qr')
  })

  it('"关于" shows the version and the licences of the packages the build ships', async () => {
    if (await dialog(zhang).isVisible()) await closeSettings(zhang)
    await zhang.page.locator('.menu-bar [title="关于"]').click()
    await zhang.page.waitForURL((url) => url.pathname === '/about')
    const about = zhang.page.locator('.about')
    await about.locator('.about-version', { hasText: '当前版本 3.2.0' }).waitFor()
    const cropper = about.locator('.licence', { hasText: 'cropperjs' })
    await cropper.locator('.licence-id', { hasText: 'MIT' }).waitFor()
    await cropper.locator('summary').click()
    await cropper.locator('pre', { hasText: 'Permission is hereby granted' }).waitFor()
    // Only what the bundle holds: the type checker is a tool of the build, never shipped.
    expect(await about.locator('.licence', { hasText: 'typescript' }).count()).toBe(0)
    await shot(zhang, 'about')
    await zhang.page.goBack()
  })

  it('a chosen skin shows at once and after a restart; "恢复默认" shows the gradient, then picture 6 after a restart', async () => {
    const skinOf = () => zhang.page.locator('.app-root').evaluate((el: HTMLElement) => el.style.getPropertyValue('--themeSkin'))
    const backgroundOf = () => zhang.page.locator('.app-root').evaluate((el) => getComputedStyle(el).backgroundImage)
    await zhang.page.locator('.menu-bar [title="个性装扮"]').click()
    await zhang.page.waitForURL((url) => url.pathname === '/skin')
    const page = zhang.page.locator('.skin-page')
    // Every picture tile's image exists and decodes.
    const sizes = await page
      .locator('.skin-group')
      .first()
      .locator('.skin-tile')
      .evaluateAll((tiles) =>
        Promise.all(
          tiles.map(async (tile) => {
            const url = /url\("?([^")]+)"?\)/.exec(getComputedStyle(tile.querySelector('.skin-swatch')!).backgroundImage)![1]
            const img = new Image()
            img.src = url
            await img.decode()
            return `${img.naturalWidth}x${img.naturalHeight}`
          }),
        ),
      )
    expect(sizes).toEqual(Array(9).fill('640x400'))
    await shot(zhang, 'skins')

    await page.locator('[data-skin="午夜迷情"]').click()
    expect(await skinOf()).toBe('linear-gradient(135deg, #14b3ff, #b61eff)')
    await zhang.page.reload()
    await page.waitFor()
    expect(await skinOf()).toBe('linear-gradient(135deg, #14b3ff, #b61eff)')
    await shot(zhang, 'skin-chosen')

    await page.locator('[data-skin="恢复默认"]').click()
    expect(await backgroundOf()).toContain('linear-gradient(90deg, rgb(36, 200, 219), rgb(255, 193, 49))')
    await zhang.page.reload()
    await page.waitFor()
    expect(await skinOf()).toBe('url(/static/skin/img-skin06.jpg)')
    await zhang.page.goBack()
  })

  it('"退出登录" revokes the token at the service and returns to the sign-in page', async () => {
    const token = await zhang.page.evaluate(() => localStorage.getItem('token'))
    expect(token).toBeTruthy()
    const session = { ...zhang.api, token: String(token) }
    expect((await answerOf(server.url, session, 'GET', '/account/data')).code).toBe(200)

    await openSettings(zhang, '设置')
    await dialog(zhang).locator('.sign-out').click()
    const confirm = zhang.page.locator('.el-message-box', {
      hasText: '确定要退出当前账号吗？',
    })
    await confirm.getByRole('button', { name: '退出' }).click()
    await zhang.page.waitForURL((url) => url.pathname === '/login')
    await shot(zhang, 'signed-out')

    const res = await fetch(`${server.url}/account/data`, {
      headers: { 'access-token': String(token) },
    })
    expect([401, 403]).toContain(res.status)
  })
})
