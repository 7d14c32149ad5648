import { createHash } from 'node:crypto'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { BrowserContext, Page } from 'playwright-core'
import { launchBrowser, type RunningBrowser } from '../support/browser'
import { startServer, type RunningServer } from '../support/server'
import { signIn } from '../support/session'

const ADMIN_TOKEN = 'signin-e2e-admin'
const REMEMBER_KEY = 'zuno_login_remember'

const TABLES = [
  'Emoticons', 'EmoticonItems', 'Groups', 'Members', 'GroupRobots', 'Replys', 'Messages', 'Chatappendixs',
  'Disturbs', 'Officials', 'OfficialMenus', 'Organizations', 'Departments', 'DepartmentMembers', 'Users',
  'Friends', 'OrgRelations', 'Boths', 'MomentPermision', 'News', 'Calls', 'Moments', 'Comments', 'MomentRecords',
]

let server: RunningServer
let browser: RunningBrowser

beforeAll(async () => {
  server = await startServer({ demo: true, adminToken: ADMIN_TOKEN })
  browser = await launchBrowser()
})

afterAll(async () => {
  await browser?.close()
  await server?.stop()
})

const md5 = (text: string) => createHash('md5').update(text, 'utf8').digest('hex')

// The remembered entry as stored: JSON, percent-encoded, Base64.
const rememberedValue = (entry: unknown) => Buffer.from(encodeURIComponent(JSON.stringify(entry))).toString('base64')
const decodeRemembered = (value: string) => JSON.parse(decodeURIComponent(Buffer.from(value, 'base64').toString()))

async function freshPage(context: BrowserContext = browser.context): Promise<Page> {
  const page = await context.newPage()
  await page.goto(`${server.url}/link`)
  await page.evaluate(() => localStorage.clear())
  return page
}

async function api<T = unknown>(path: string, headers: Record<string, string> = {}) {
  const res = await fetch(`${server.url}${path}`, { headers })
  return { status: res.status, body: (await res.json()) as { code: number; data: T; message?: string } }
}

async function userIdOf(telephone: string): Promise<number> {
  const { body } = await api<number>(`/user/id/${encodeURIComponent(`+86${telephone}`)}`)
  expect(body.code).toBe(200)
  return body.data
}

const field = (page: Page, name: string) => page.locator(`input[name="${name}"]`)

async function submitSignIn(page: Page, telephone: string, password: string) {
  await field(page, 'telephone').fill(telephone)
  await field(page, 'password').fill(password)
  await page.getByRole('button', { name: '登录' }).click()
}

async function landOnMain(page: Page) {
  await page.waitForURL((url) => url.pathname === '/', { timeout: 30_000 })
  await page.locator('.menu-bar [title="聊天"]').waitFor()
}

// Row counts of every table of a local database, read straight from IndexedDB.
async function tableCounts(page: Page, name: string): Promise<Record<string, number> | null> {
  return page.evaluate(async (dbName) => {
    const known = await indexedDB.databases()
    if (!known.some((db) => db.name === dbName)) return null
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const req = indexedDB.open(dbName)
      req.onsuccess = () => resolve(req.result)
      req.onerror = () => reject(req.error)
    })
    const names = Array.from(db.objectStoreNames)
    const tx = db.transaction(names, 'readonly')
    const counts: Record<string, number> = {}
    await Promise.all(
      names.map(
        (store) =>
          new Promise<void>((resolve, reject) => {
            const req = tx.objectStore(store).count()
            req.onsuccess = () => {
              counts[store] = req.result
              resolve()
            }
            req.onerror = () => reject(req.error)
          }),
      ),
    )
    db.close()
    return counts
  }, name)
}

// A square test picture for the avatar picker, drawn by the browser.
async function pictureFile(page: Page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.createElement('canvas')
    canvas.width = 600
    canvas.height = 600
    const g = canvas.getContext('2d')!
    g.fillStyle = '#3a7'
    g.fillRect(0, 0, 600, 600)
    g.fillStyle = '#fff'
    g.fillRect(150, 150, 300, 300)
    return canvas.toDataURL('image/png').split(',')[1]
  })
  return { name: 'avatar.png', mimeType: 'image/png', buffer: Buffer.from(base64, 'base64') }
}

// A group-member row the service never listed, written straight into the local table.
async function putStrayMember(page: Page, name: string) {
  await page.evaluate(async (dbName) => {
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const req = indexedDB.open(dbName)
      req.onsuccess = () => resolve(req.result)
      req.onerror = () => reject(req.error)
    })
    await new Promise<void>((resolve, reject) => {
      const tx = db.transaction('Members', 'readwrite')
      tx.objectStore('Members').put({ id: 987654, name: 'stray', uid: 1, groupId: 424242, remove: 0, type: 0 })
      tx.oncomplete = () => resolve()
      tx.onerror = () => reject(tx.error)
    })
    db.close()
  }, name)
}

async function hasStrayMember(page: Page, name: string): Promise<boolean> {
  return page.evaluate(async (dbName) => {
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const req = indexedDB.open(dbName)
      req.onsuccess = () => resolve(req.result)
      req.onerror = () => reject(req.error)
    })
    const row = await new Promise((resolve, reject) => {
      const req = db.transaction('Members', 'readonly').objectStore('Members').get(987654)
      req.onsuccess = () => resolve(req.result)
      req.onerror = () => reject(req.error)
    })
    db.close()
    return row !== undefined
  }, name)
}

const signOutLocally = (page: Page) =>
  page.evaluate(() => ['isLogin', 'user', 'token'].forEach((key) => localStorage.removeItem(key)))

function pngSize(bytes: Buffer) {
  expect(bytes.subarray(1, 4).toString()).toBe('PNG')
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) }
}

describe('registration and first sign-in', () => {
  const telephone = '13912345678'
  const password = 'n3w-Pass!'

  it('registers with a cropped avatar, signs in and mirrors the account locally', async () => {
    const page = await freshPage()
    await page.goto(`${server.url}/login`)
    await page.getByRole('link', { name: '注册账号' }).click()
    await page.waitForURL((url) => url.pathname === '/register')
    await page.getByText('创建LumoIM+账号').waitFor()

    await field(page, 'name').fill('新用户')
    await field(page, 'telephone').fill(telephone)
    const codeButton = page.locator('.register-code-button')
    await codeButton.click()
    await expect.poll(() => codeButton.textContent()).toMatch(/^\s*获取验证码\((60|59)\)\s*$/)
    expect(await codeButton.isDisabled()).toBe(true)

    let code = ''
    await expect
      .poll(async () => {
        const { body } = await api<string>(`/admin/sms?phone=${encodeURIComponent(`+86${telephone}`)}`, {
          'x-admin-token': ADMIN_TOKEN,
        })
        code = body.code === 200 ? String(body.data) : ''
        return code
      })
      .toMatch(/^\d{6}$/)

    await page.getByText('点击上传头像').click()
    const dialog = page.getByRole('dialog', { name: '裁切头像' })
    await dialog.waitFor()
    await dialog.locator('input[type="file"]').setInputFiles(await pictureFile(page))
    const cropBox = dialog.locator('.cropper-crop-box')
    await cropBox.waitFor()
    await expect.poll(async () => (await cropBox.boundingBox())?.width).toBeCloseTo(256, 0)
    expect((await cropBox.boundingBox())?.height).toBeCloseTo(256, 0)
    // The crop box has no resize handles.
    expect(await dialog.locator('.cropper-point.point-se').isVisible()).toBe(false)
    await dialog.getByRole('button', { name: '裁切' }).click()
    await dialog.waitFor({ state: 'hidden' })
    expect(await page.locator('.register-avatar img').getAttribute('src')).toMatch(/^data:image\/png;base64,/)

    await field(page, 'password').fill(password)
    await field(page, 'code').fill(code)
    await page.getByRole('button', { name: '注册' }).click()
    await page.getByText('注册成功!').waitFor()
    await page.waitForURL((url) => url.pathname === '/login')

    const id = await userIdOf(telephone)
    const avatar = await fetch(`${server.url}/file/zuno-user-icon/${id}`)
    expect(avatar.status).toBe(200)
    expect(pngSize(Buffer.from(await avatar.arrayBuffer()))).toEqual({ width: 256, height: 256 })

    await field(page, 'telephone').fill(telephone)
    await field(page, 'password').fill(password)
    await page.getByText('记住账号密码').click()
    await page.getByRole('button', { name: '登录' }).click()
    await landOnMain(page)

    const counts = await tableCounts(page, `zunoWeb_${id}`)
    expect(Object.keys(counts ?? {}).sort()).toEqual([...TABLES].sort())
    expect(await page.evaluate((key) => localStorage.getItem(key), `${id}_WEB`)).toBe('true')

    // The device token the service issued for this device, never the password or its digest.
    const remembered = await page.evaluate((key) => localStorage.getItem(key), REMEMBER_KEY)
    expect(decodeRemembered(remembered!)).toEqual({ telephone, deviceToken: expect.stringMatching(/^[0-9a-f]{64}$/) })
    expect(remembered).not.toContain(Buffer.from(password).toString('base64'))
    expect(atob(remembered!)).not.toContain(md5(password))
    await page.close()
  })

  it('signs in again from the remembered entry without the password', async () => {
    const id = await userIdOf(telephone)
    const page = await browser.context.newPage()
    await page.goto(`${server.url}/link`)
    // Signed out, the remembered entry of the previous test stays.
    await page.evaluate(() => ['isLogin', 'user', 'token'].forEach((key) => localStorage.removeItem(key)))
    await page.goto(`${server.url}/login`)

    await expect.poll(() => field(page, 'telephone').inputValue()).toBe(telephone)
    const masked = await field(page, 'password').inputValue()
    expect(masked).not.toBe('')
    expect(masked).not.toBe(password)
    expect(await page.getByRole('checkbox', { name: '记住账号密码' }).isChecked()).toBe(true)
    await expect.poll(() => page.locator('img.login-avatar').getAttribute('src')).toBe(`${server.url}/file/zuno-user-icon/${id}`)

    const paths: string[] = []
    page.on('request', (req) => paths.push(new URL(req.url()).pathname))
    await page.getByRole('button', { name: '登录' }).click()
    await landOnMain(page)
    expect(paths).toContain('/user/login/device')
    expect(paths).not.toContain('/user/login')
    await page.close()
  })

  it('a remembered device token taken over by another device is refused; the password is asked for', async () => {
    const page = await browser.context.newPage()
    await page.goto(`${server.url}/link`)
    const before = decodeRemembered((await page.evaluate((key) => localStorage.getItem(key), REMEMBER_KEY))!)
    await page.evaluate(() => ['isLogin', 'user', 'token'].forEach((key) => localStorage.removeItem(key)))

    // Another web device of the account signs in and binds its push channel.
    const other = await launchBrowser()
    try {
      const second = await freshPage(other.context)
      await second.goto(`${server.url}/login`)
      const bound = second.waitForEvent('console', { predicate: (msg) => msg.text() === '上线响应', timeout: 30_000 })
      await submitSignIn(second, telephone, password)
      await landOnMain(second)
      await bound
    } finally {
      await other.close()
    }

    await page.goto(`${server.url}/login`)
    await expect.poll(() => field(page, 'telephone').inputValue()).toBe(telephone)
    await page.getByRole('button', { name: '登录' }).click()
    await page.getByText('登录已失效，请重新输入密码').waitFor()
    expect(await field(page, 'password').inputValue()).toBe('')
    expect(decodeRemembered((await page.evaluate((key) => localStorage.getItem(key), REMEMBER_KEY))!)).toEqual({ telephone })
    // The service refuses that token for good.
    const retry = await fetch(`${server.url}/user/login/device`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ telephone: `+86${telephone}`, deviceId: await page.evaluate(() => localStorage.getItem('deviceId')), deviceToken: before.deviceToken }),
    })
    expect(((await retry.json()) as { code: number }).code).toBe(403)
    await page.close()
  })
})

describe('password sign-in', () => {
  it('loads the account snapshot of a demo user into the local tables', async () => {
    const page = await freshPage()
    await page.goto(`${server.url}/login`)
    await submitSignIn(page, '13800000003', 'lumo123')
    await landOnMain(page)

    const user = JSON.parse((await page.evaluate(() => localStorage.getItem('user')))!) as { id: number }
    const token = (await page.evaluate(() => localStorage.getItem('token')))!
    const first = await api<Record<string, unknown>>('/account/data', { 'access-token': token })
    const second = await api<Record<string, unknown>>('/account/data/second', { 'access-token': token })
    const snapshot = { ...first.body.data, ...second.body.data } as Record<string, any>
    const list = (key: string) => (snapshot[key] ?? []) as any[]
    const people = new Set([...list('friendList'), ...list('bothList'), ...list('contactList')].map((u) => u.id))
    const members = new Set(list('groupList').flatMap((g) => (g.memberList ?? []).map((m: any) => `${g.id}/${m.uid}`)))
    expect(people.size).toBeGreaterThan(0)
    expect(list('groupList').length).toBeGreaterThan(0)

    await expect.poll(() => tableCounts(page, `zunoWeb_${user.id}`).then((c) => c?.Users)).toBe(people.size)
    const counts = (await tableCounts(page, `zunoWeb_${user.id}`))!
    expect(counts).toMatchObject({
      Users: people.size,
      Friends: list('friendList').length,
      Boths: list('bothList').length,
      OrgRelations: list('contactList').length,
      Groups: list('groupList').length,
      Members: members.size,
      Officials: list('microServerList').length,
      Emoticons: list('emoticonList').length,
      Disturbs: list('silentNotificationList').length,
      Organizations: snapshot.organization ? 1 : 0,
    })
    await page.close()
  })

  it('forgets the remembered entry when the box is unticked at a successful sign-in', async () => {
    const page = await freshPage()
    await page.evaluate(
      ([key, value]) => localStorage.setItem(key, value),
      [REMEMBER_KEY, rememberedValue({ telephone: '13800000002', digest: md5('lumo123') })],
    )
    await page.goto(`${server.url}/login`)
    const box = page.getByRole('checkbox', { name: '记住账号密码' })
    await expect.poll(() => box.isChecked()).toBe(true)
    await page.getByText('记住账号密码').click()
    await field(page, 'password').fill('lumo123')
    await page.getByRole('button', { name: '登录' }).click()
    await landOnMain(page)
    expect(await page.evaluate((key) => localStorage.getItem(key), REMEMBER_KEY)).toBeNull()
    await page.close()
  })

  it('stores group members again at every password sign-in, but a token sign-in keeps a stored snapshot', async () => {
    const telephone = '13800000006'
    const id = await userIdOf(telephone)
    const database = `zunoWeb_${id}`
    const page = await freshPage()
    await page.goto(`${server.url}/login`)
    await submitSignIn(page, telephone, 'lumo123')
    await landOnMain(page)
    await page.close()

    const again = await browser.context.newPage()
    await again.goto(`${server.url}/link`)
    await signOutLocally(again)
    await putStrayMember(again, database)
    await again.goto(`${server.url}/login`)
    await submitSignIn(again, telephone, 'lumo123')
    await landOnMain(again)
    expect(await hasStrayMember(again, database)).toBe(false)

    await signOutLocally(again)
    await putStrayMember(again, database)
    const session = await signIn(server.url, telephone, 'lumo123')
    await again.goto(`${server.url}/loginAuth?token=${encodeURIComponent(session.token)}&uid=${id}`)
    await landOnMain(again)
    expect(await hasStrayMember(again, database)).toBe(true)
    await again.close()
  })

  it('shows "密码错误" for a wrong password and stays signed out', async () => {
    const page = await freshPage()
    await page.goto(`${server.url}/login`)
    await submitSignIn(page, '13800000001', 'not-the-password')
    await page.locator('.el-message').getByText('密码错误', { exact: true }).waitFor()
    expect(new URL(page.url()).pathname).toBe('/login')
    expect(await page.evaluate(() => [localStorage.getItem('token'), localStorage.getItem('isLogin')])).toEqual([null, null])
    await expect.poll(() => page.locator('.el-loading-mask').count()).toBe(0)
    await page.close()
  })

  it('refuses a telephone beginning with 12 before asking the service', async () => {
    const page = await freshPage()
    await page.goto(`${server.url}/login`)
    const asked: string[] = []
    page.on('request', (req) => {
      if (new URL(req.url()).pathname === '/user/login') asked.push(req.url())
    })
    await submitSignIn(page, '12800000001', 'lumo123')
    await page.locator('.el-message').getByText('手机号格式不正确', { exact: true }).waitFor()
    expect(asked).toEqual([])
    await page.close()
  })

  it('deletes a corrupted remembered entry and starts with empty fields', async () => {
    const page = await freshPage()
    await page.evaluate((key) => localStorage.setItem(key, '%%% not base64 %%%'), REMEMBER_KEY)
    await page.goto(`${server.url}/login`)
    await field(page, 'telephone').waitFor()
    await expect.poll(() => page.evaluate((key) => localStorage.getItem(key), REMEMBER_KEY)).toBeNull()
    expect(await field(page, 'telephone').inputValue()).toBe('')
    expect(await field(page, 'password').inputValue()).toBe('')
    expect(await page.getByRole('checkbox', { name: '记住账号密码' }).isChecked()).toBe(false)
    await page.close()
  })

  it.each([
    ['the password', { password: 'lumo123' }],
    ['its digest', { digest: md5('lumo123') }],
  ])('drops %s from an entry of an earlier version at once; typed once more, a device token is kept', async (_case, secret) => {
    const page = await freshPage()
    await page.evaluate(
      ([key, value]) => localStorage.setItem(key, value),
      [REMEMBER_KEY, rememberedValue({ telephone: '13800000005', ...secret })],
    )
    await page.goto(`${server.url}/login`)
    await expect.poll(() => field(page, 'telephone').inputValue()).toBe('13800000005')
    const rewritten = await page.evaluate((key) => localStorage.getItem(key), REMEMBER_KEY)
    expect(decodeRemembered(rewritten!)).toEqual({ telephone: '13800000005' })
    expect(await field(page, 'password').inputValue()).toBe('')

    await field(page, 'password').fill('lumo123')
    await page.getByRole('button', { name: '登录' }).click()
    await landOnMain(page)
    const kept = decodeRemembered((await page.evaluate((key) => localStorage.getItem(key), REMEMBER_KEY))!)
    expect(kept).toEqual({ telephone: '13800000005', deviceToken: expect.stringMatching(/^[0-9a-f]{64}$/) })
    await page.close()
  })

  it('tells the first browser when the account signs in on another one, and "确定" returns it to sign-in', async () => {
    const first = await freshPage()
    await first.goto(`${server.url}/login`)
    const bound = first.waitForEvent('console', { predicate: (msg) => msg.text() === '上线响应', timeout: 30_000 })
    await submitSignIn(first, '13800000004', 'lumo123')
    await landOnMain(first)
    await bound

    const other = await launchBrowser()
    try {
      const second = await freshPage(other.context)
      await second.goto(`${server.url}/login`)
      await submitSignIn(second, '13800000004', 'lumo123')
      await landOnMain(second)

      const notice = first.getByRole('dialog', { name: '登录提示' })
      await notice.waitFor({ timeout: 30_000 })
      expect(await notice.textContent()).toMatch(/您的账号\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}在另外一台设备\S*上登陆了/)
      // Back on the sign-in page the page reloads itself: read it after that.
      const reloaded = first.waitForEvent('load')
      await notice.getByRole('button', { name: '确定' }).click()
      await reloaded
      await first.waitForURL((url) => url.pathname === '/login')
      await field(first, 'telephone').waitFor()
      expect(await first.evaluate(() => localStorage.getItem('token'))).toBeNull()
    } finally {
      await other.close()
    }
    await first.close()
  })
})

describe('verification code button', () => {
  it('waits 60 seconds even when the service refuses the number', async () => {
    const page = await freshPage()
    await page.goto(`${server.url}/register`)
    await field(page, 'name').fill('重复')
    await field(page, 'telephone').fill('13800000001')
    const sms: string[] = []
    page.on('request', (req) => {
      if (new URL(req.url()).pathname === '/sms/send') sms.push(req.url())
    })
    const button = page.locator('.register-code-button')
    await button.click()
    await page.locator('.el-message').getByText('该手机号已注册').waitFor()
    await expect.poll(() => button.textContent()).toMatch(/^\s*获取验证码\((60|59)\)\s*$/)
    expect(await button.isDisabled()).toBe(true)
    expect(sms).toEqual([])
    await page.close()
  })

  it('names the first missing field with "！"', async () => {
    const page = await freshPage()
    await page.goto(`${server.url}/register`)
    await page.locator('.register-code-button').click()
    await page.locator('.el-message').getByText('昵称不能为空！').waitFor()
    await field(page, 'name').fill('甲')
    await field(page, 'telephone').fill('12345678901')
    await page.locator('.register-code-button').click()
    await page.locator('.el-message').getByText('手机号格式不正确！').waitFor()
    await field(page, 'telephone').fill('13700000009')
    await page.getByRole('button', { name: '注册' }).click()
    await page.locator('.el-message').getByText('密码不能为空！').waitFor()
    await field(page, 'password').fill('abc')
    await page.getByRole('button', { name: '注册' }).click()
    await page.locator('.el-message').getByText('验证码不能为空！').waitFor()
    await page.close()
  })
})

describe('token sign-in', () => {
  it('adopts a handed-over token and opens the main pane', async () => {
    const session = await signIn(server.url, '13800000006', 'lumo123')
    const page = await freshPage()
    await page.goto(`${server.url}/loginAuth?token=${encodeURIComponent(session.token)}&uid=${session.user.id}`)
    await landOnMain(page)
    expect(await page.evaluate(() => localStorage.getItem('token'))).toBe(session.token)
    const counts = await tableCounts(page, `zunoWeb_${session.user.id}`)
    expect(Object.keys(counts ?? {}).sort()).toEqual([...TABLES].sort())
    await page.close()
  })

  it('goes back from an address without a token and asks the service nothing', async () => {
    const page = await freshPage()
    const asked: string[] = []
    page.on('request', (req) => {
      if (new URL(req.url()).pathname.startsWith('/user/')) asked.push(req.url())
    })
    await page.goto(`${server.url}/loginAuth?uid=1`)
    await page.waitForURL((url) => url.pathname === '/link')
    expect(asked).toEqual([])
    expect(await page.evaluate(() => localStorage.getItem('token'))).toBeNull()
    await page.close()
  })
})
