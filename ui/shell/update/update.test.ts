import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { ElMessage } from 'element-plus'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bus } from '../bus'
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../bridge.testing'
import { holdBrowserView, releaseBrowserView } from '../browserLayer'
import { siteinfo } from '../siteinfo'
import { artifactName } from './artifact'
import { promptUpdateCheck } from './check'
import { formatBytes } from './format'
import { CHECKED_AT_KEY, startupUpdateCheck, STARTUP_DELAY_MS, scheduleStartupUpdateCheck } from './startupCheck'
import type { DownloadProgress, UpdateInfo } from './types'
import UpdateLayer from './UpdateLayer.vue'
import { openLayers } from './updateLayer'

// The update dialogs over a fake host bridge whose update commands the test answers.

let bridge: FakeBridge
let layers: unknown[]
let wrapper: VueWrapper | null = null
const answers = new Map<string, (args: Record<string, unknown>) => unknown>()

const info = (over: Partial<UpdateInfo> = {}): UpdateInfo => ({
  current_version: '3.2.0',
  latest_version: '3.3.0',
  available: true,
  notes: '',
  url: 'http://127.0.0.1:8610/file/zuno-update/lumo-im_3.3.0_amd64.deb',
  published_at: null,
  ...over,
})

function host(label = 'main', visible = true) {
  bridge = installFakeBridge({ label, windows: [{ label, visible }] })
  const base = bridge.invoke.bind(bridge)
  bridge.invoke = async (cmd, args = {}) => {
    const answer = answers.get(cmd)
    if (!answer) return base(cmd, args)
    bridge.commands.push({ cmd, args })
    return answer(args)
  }
}

function deferred<T>() {
  let resolve!: (v: T) => void
  let reject!: (e: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

const dialog = () => document.querySelector<HTMLElement>('.update-layer')
const dialogButton = (text: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('.update-layer button')].find((b) => b.textContent?.trim() === text)
// Messages on screen once a closed one has faded out.
async function toasts() {
  await vi.advanceTimersByTimeAsync(50)
  return [...document.querySelectorAll('.el-message')].map((m) => m.textContent?.trim())
}
const sent = (cmd: string) => bridge.commands.filter((c) => c.cmd === cmd)

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true })
  localStorage.clear()
  document.body.innerHTML = ''
  answers.clear()
  layers = []
  bus.on('browser-layer', (e) => layers.push(e))
  wrapper = mount(UpdateLayer, { attachTo: document.body })
})

afterEach(() => {
  // Messages are global to the kit: identical ones of the next test would be merged into these.
  ElMessage.closeAll()
  wrapper?.unmount()
  for (const layer of [...openLayers]) layer.close()
  bus.all.clear()
  vi.useRealTimers()
  removeFakeBridge()
})

describe('formatBytes and artifactName', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1024 ** 2 - 1, '1024.0 KB'],
    [5 * 1024 ** 2 + 100 * 1024, '5.1 MB'],
    [3 * 1024 ** 3, '3.00 GB'],
  ])('formats %i as %s', (n, text) => expect(formatBytes(n)).toBe(text))

  it.each([
    ['https://x.cn/file/zuno-update/lumo-im_3.3.0_amd64.deb', 'lumo-im_3.3.0_amd64.deb'],
    ['https://x.cn/a/%E6%9B%B4%E6%96%B0%20%E5%8C%85.deb?x=1#y', '更新 包.deb'],
    ['https://x.cn/a/b/', 'b'],
    ['https://x.cn/', 'zuno-3.3.0-update'],
    ['not a url', 'zuno-3.3.0-update'],
    ['https://x.cn/a/%E0%A4%A.deb', '%E0%A4%A.deb'],
  ])('names %s as %s', (url, name) => expect(artifactName(url, '3.3.0')).toBe(name))
})

describe('browser view hold', () => {
  it('hides the views for the first overlay and shows them only when the last one closes', () => {
    holdBrowserView()
    holdBrowserView()
    releaseBrowserView()
    expect(layers).toEqual([{ open: true }])
    releaseBrowserView()
    releaseBrowserView()
    expect(layers).toEqual([{ open: true }, { open: false }])
    holdBrowserView()
    expect(layers).toEqual([{ open: true }, { open: false }, { open: true }])
    releaseBrowserView()
  })
})

describe('promptUpdateCheck', () => {
  it('outside the host says where updates are checked, unless silent', async () => {
    removeFakeBridge()
    expect(await promptUpdateCheck({ silent: true })).toBeNull()
    expect(await toasts()).toEqual([])
    expect(await promptUpdateCheck()).toBeNull()
    expect(await toasts()).toEqual(['桌面客户端内可检查更新'])
  })

  it('offers a newer version with its notes as text, holding the browser views while open', async () => {
    host()
    answers.set('check_for_update', () => info({ notes: '第一行 <img src=x onerror="window.hit=1">\n第二行' }))
    const result = await promptUpdateCheck()
    await flushPromises()
    expect(result?.latest_version).toBe('3.3.0')
    expect(sent('check_for_update')[0].args).toEqual({ manifestUrl: siteinfo.updateManifestUrl })
    const text = dialog()!.textContent!
    expect(text).toContain('软件更新')
    expect(text).toContain('发现新版本 3.3.0')
    expect(text).toContain('当前版本 3.2.0')
    expect(text).toContain('第一行 <img src=x onerror="window.hit=1">')
    expect(dialog()!.querySelector('img')).toBeNull()
    expect(dialog()!.querySelectorAll('.update-notes br')).toHaveLength(1)
    expect(dialog()!.querySelector('b')!.textContent).toBe('发现新版本 3.3.0')
    expect(layers).toEqual([{ open: true }])
    expect(dialogButton('关闭')).toBeUndefined()

    dialog()!.querySelector<HTMLButtonElement>('.update-close')!.click()
    await flushPromises()
    expect(dialog()).toBeNull()
    expect(layers).toEqual([{ open: true }, { open: false }])
  })

  it.each([
    [false, ['正在检查更新...']],
    [true, []],
  ])('while the check runs (silent %s) shows %j, and nothing of it afterwards', async (silent, during) => {
    host()
    const answer = deferred<UpdateInfo>()
    answers.set('check_for_update', () => answer.promise)
    const check = promptUpdateCheck({ silent })
    expect(await toasts()).toEqual(during)
    expect(document.querySelector('.el-message .el-icon.is-loading') !== null).toBe(!silent)
    answer.resolve(info({ available: false }))
    await check
    expect((await toasts()).filter((t) => t === '正在检查更新...')).toEqual([])
  })

  it('offers a close button only when the manifest names no package, also when silent', async () => {
    host()
    answers.set('check_for_update', () => info({ url: null }))
    await promptUpdateCheck({ silent: true })
    await flushPromises()
    expect(dialog()!.textContent).toContain('发现新版本 3.3.0')
    expect(dialogButton('立即更新')).toBeUndefined()
    dialogButton('关闭')!.click()
    await flushPromises()
    expect(dialog()).toBeNull()
  })

  it.each([
    [false, ['当前已是最新版本 3.2.0']],
    [true, []],
  ])('with nothing newer (silent %s) shows %j', async (silent, shown) => {
    host()
    answers.set('check_for_update', () => info({ available: false, latest_version: '3.2.0' }))
    expect(await promptUpdateCheck({ silent })).toMatchObject({ available: false })
    await flushPromises()
    expect(dialog()).toBeNull()
    expect(await toasts()).toEqual(shown)
  })

  it.each([
    [false, ['检查更新失败：无法连接更新服务器：Connection refused']],
    [true, []],
  ])('a failed check (silent %s) shows %j and resolves null', async (silent, shown) => {
    host()
    answers.set('check_for_update', () => Promise.reject('无法连接更新服务器：Connection refused'))
    expect(await promptUpdateCheck({ silent })).toBeNull()
    await flushPromises()
    expect(await toasts()).toEqual(shown)
  })
})

describe('the download dialog', () => {
  async function offerAndAccept(over: Partial<UpdateInfo> = {}) {
    host()
    const done = deferred<string>()
    let onEvent: ((p: DownloadProgress) => void) | undefined
    answers.set('check_for_update', () => info(over))
    answers.set('download_update', (args) => {
      onEvent = (args.onEvent as { onmessage: (p: DownloadProgress) => void }).onmessage
      return done.promise
    })
    answers.set('cancel_update_download', () => null)
    await promptUpdateCheck()
    await flushPromises()
    dialogButton('立即更新')!.click()
    await flushPromises()
    const progress = async (p: DownloadProgress) => {
      onEvent!(p)
      await flushPromises()
    }
    return { done, progress }
  }
  const field = (cls: string) => dialog()!.querySelector(cls)!.textContent

  it('follows the records, then closes 900 ms after the package opened', async () => {
    const { done, progress } = await offerAndAccept()
    expect(sent('download_update')[0].args).toMatchObject({
      url: info().url,
      fileName: 'lumo-im_3.3.0_amd64.deb',
    })
    expect(dialog()!.textContent).toContain('正在下载 3.3.0')
    expect(field('.update-status-text')).toBe('正在连接更新服务器...')
    expect(field('.update-percent')).toBe('0%')
    expect(field('.update-size')).toBe('准备下载')
    expect(dialog()!.querySelector('.update-close')).toBeNull()
    dialog()!.parentElement!.click()
    await flushPromises()
    expect(dialog()).not.toBeNull()

    await progress({ downloaded: 4500, total: 10000, percent: 45 })
    expect(field('.update-percent')).toBe('45%')
    expect(dialog()!.querySelector<HTMLElement>('.update-bar')!.style.width).toBe('45%')
    expect(field('.update-size')).toBe('4.4 KB / 9.8 KB')
    expect(field('.update-status-text')).toBe('正在下载...')

    await progress({ downloaded: 10000, total: 10000, percent: 100 })
    expect(field('.update-status-text')).toBe('下载完成，正在打开安装包...')

    done.resolve('/home/u/Downloads/zuno-updates/lumo-im_3.3.0_amd64.deb')
    await flushPromises()
    expect(dialog()).not.toBeNull()
    await vi.advanceTimersByTimeAsync(900)
    expect(dialog()).toBeNull()
    expect(await toasts()).toContain('更新包已下载，安装程序已打开')
    expect(layers.at(-1)).toEqual({ open: false })
  })

  it('shows an indeterminate bar and the size so far when the length is unknown', async () => {
    const { done, progress } = await offerAndAccept()
    await progress({ downloaded: 2048, total: 0, percent: 0 })
    expect(dialog()!.querySelector('.update-track')!.classList).toContain('is-indeterminate')
    expect(field('.update-percent')).toBe('')
    expect(field('.update-size')).toBe('已下载 2.0 KB')
    await progress({ downloaded: 4096, total: 4096, percent: 100 })
    expect(dialog()!.querySelector('.update-track')!.classList).not.toContain('is-indeterminate')
    done.resolve('/p')
  })

  it('cancels once and reports the cancel as such, not as a failure', async () => {
    const { done, progress } = await offerAndAccept()
    await progress({ downloaded: 100, total: 1000, percent: 10 })
    dialogButton('取消下载')!.click()
    dialogButton('取消下载')!.click()
    await flushPromises()
    expect(sent('cancel_update_download')).toHaveLength(1)
    expect(field('.update-status-text')).toBe('正在取消下载...')
    await progress({ downloaded: 200, total: 1000, percent: 20 })
    expect(field('.update-status-text')).toBe('正在取消下载...')
    done.reject('CANCELLED')
    await flushPromises()
    expect(dialog()).toBeNull()
    expect(await toasts()).toEqual(['已取消更新下载'])
  })

  it('shows why a download failed', async () => {
    const { done } = await offerAndAccept()
    done.reject('更新包签名校验失败：签名与更新包不符')
    await flushPromises()
    expect(dialog()).toBeNull()
    expect(await toasts()).toEqual(['下载更新失败：更新包签名校验失败：签名与更新包不符'])
  })
})

describe('the check after start', () => {
  it.each([
    ['main', true, null, true],
    ['main_login', true, null, true],
    ['main', false, null, false],
    ['zuno_screenshot', true, null, false],
    ['main', true, 10_000, false],
    ['main', true, 60_000, true],
  ])('in %s (visible %s, last check %s ms ago) checks: %s', async (label, visible, ago, checks) => {
    host(label, visible)
    answers.set('check_for_update', () => info({ available: false }))
    const now = 1_000_000
    if (ago !== null) localStorage.setItem(CHECKED_AT_KEY, String(now - ago))
    await startupUpdateCheck(() => now)
    expect(sent('check_for_update')).toHaveLength(checks ? 1 : 0)
    expect(localStorage.getItem(CHECKED_AT_KEY)).toBe(checks ? String(now) : ago === null ? null : String(now - ago))
    expect(await toasts()).toEqual([])
  })

  it('runs 2.5 s after the shell is mounted, and not when the shell is gone before', async () => {
    host()
    answers.set('check_for_update', () => info())
    scheduleStartupUpdateCheck()
    await vi.advanceTimersByTimeAsync(STARTUP_DELAY_MS - 1)
    expect(sent('check_for_update')).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    await flushPromises()
    expect(sent('check_for_update')).toHaveLength(1)
    expect(dialog()!.textContent).toContain('发现新版本 3.3.0')

    localStorage.clear()
    const stop = scheduleStartupUpdateCheck()
    stop()
    await vi.advanceTimersByTimeAsync(STARTUP_DELAY_MS)
    expect(sent('check_for_update')).toHaveLength(1)
  })
})
