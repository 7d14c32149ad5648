import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { Locator } from 'playwright-core'
import { entry, person, rest as restAt, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'

// A group is shown with a mosaic of its members' avatars, drawn in the page from the
// service's avatar images.

let server: RunningServer
let zhang: Person

interface DemoGroup {
  id: number
  name: string
  memberList: { uid: number }[]
}

async function demoGroup(name: string): Promise<DemoGroup> {
  const data = await restAt<{ groupList: DemoGroup[] }>(server.url, zhang.api, 'GET', '/account/data')
  const group = data.groupList.find((g) => g.name === name)
  if (!group) throw new Error(`demo group "${name}" missing`)
  return group
}

/**
 * Reads the drawn mosaic back through a canvas: its size, and per square (in the layout of `count`
 * members) whether an avatar was drawn there rather than the grey of a square whose image failed.
 */
async function drawnSquares(avatar: Locator, count: number) {
  const image = avatar.locator('img.group-mosaic')
  await image.waitFor()
  return image.evaluate(async (img: HTMLImageElement, n: number) => {
    await img.decode()
    const canvas = document.createElement('canvas')
    canvas.width = img.naturalWidth
    canvas.height = img.naturalHeight
    const context = canvas.getContext('2d') as CanvasRenderingContext2D
    context.drawImage(img, 0, 0)
    const side = img.naturalWidth
    const across = n > 4 ? 3 : n > 1 ? 2 : 1
    const rows = Math.ceil(n / across)
    const first = n - (rows - 1) * across
    // Centre of square i: the incomplete row first, every row centred.
    const centres = Array.from({ length: n }, (_, i) => {
      const row = i < first ? 0 : 1 + Math.floor((i - first) / across)
      const inRow = row === 0 ? first : across
      const column = row === 0 ? i : (i - first) % across
      return [side / 2 + (column - (inRow - 1) / 2) * (side / across), side / 2 + (row - (rows - 1) / 2) * (side / across)]
    })
    // Identicons are coloured blocks on white: some pixels of each square differ from grey.
    const drawn = centres.map(([cx, cy]) => {
      const size = Math.floor(side / across / 2)
      const { data } = context.getImageData(Math.round(cx - size / 2), Math.round(cy - size / 2), size, size)
      for (let p = 0; p < data.length; p += 4)
        if (Math.abs(data[p] - data[p + 1]) > 20 || Math.abs(data[p + 1] - data[p + 2]) > 20) return true
      return false
    })
    return { src: img.src.slice(0, 5), width: img.naturalWidth, drawn }
  }, count)
}

beforeAll(async () => {
  server = await startServer({ demo: true })
  zhang = await person(server.url, '13800000001')
}, 120_000)

afterAll(async () => {
  await zhang?.browser.close()
  await server?.stop()
})

describe('group avatars', () => {
  it('the conversation entry of "Lumo 项目组" shows a mosaic drawn from its four members\' avatars', async () => {
    const group = await demoGroup('Lumo 项目组')
    expect(group.memberList).toHaveLength(4)
    await restAt(server.url, zhang.api, 'POST', '/message/group', {
      groupId: group.id,
      content: '看看群头像',
      format: 0,
    })
    const avatar = entry(zhang, group.id, '3').locator('.group-avatar[data-state="image"]')
    const shown = await drawnSquares(avatar, 4)
    expect(shown).toEqual({
      src: 'blob:',
      width: 132,
      drawn: [true, true, true, true],
    })
  })

  it('the message search lists the group with the same mosaic', async () => {
    const group = await demoGroup('Lumo 项目组')
    await zhang.page.getByPlaceholder('搜索').fill('看看群头像')
    const avatar = zhang.page.locator(`.search-results .search-item[data-sender="${group.id}"] .group-avatar[data-state="image"]`)
    expect(await drawnSquares(avatar, 4)).toEqual({ src: 'blob:', width: 132, drawn: [true, true, true, true] })
    await zhang.page.getByPlaceholder('搜索').fill('')
  })

  it('the contact list shows each group with its mosaic', async () => {
    const dinner = await demoGroup('周末约饭')
    await zhang.page.locator('.menu-bar [title="通讯录"]').click()
    const avatar = zhang.page.locator(`.group-row[data-fid="${dinner.id}"] .group-avatar[data-state="image"]`)
    expect(await drawnSquares(avatar, dinner.memberList.length)).toEqual({
      src: 'blob:',
      width: 132,
      drawn: [true, true, true],
    })
  })

  it("avatars are served to the desktop host's scheme with CORS approval, so a mosaic drawn there can be exported", async () => {
    const answer = await fetch(`${server.url}/file/zuno-user-icon/${zhang.id}`, { headers: { origin: 'lumo://app' } })
    expect(answer.status).toBe(200)
    expect(answer.headers.get('access-control-allow-origin')).toBe('lumo://app')
  })
})
