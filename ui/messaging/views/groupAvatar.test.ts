import { afterEach, describe, expect, it, vi } from 'vitest'
import { freshDatabase } from '@/db/database.testing'
import { InitializeTable } from '@/db'
import { bus } from '@/shell/bus'
import { GroupAvatars, groupAvatars, mosaicMembers, type GroupAvatarDeps } from './groupAvatar'
import { drawMosaic, MOSAIC_SIDE, mosaicTiles, perRow, TILE_GREY, type Painter, type Tile } from './mosaic'
import { userAvatarUrl } from './urls'

const served = vi.hoisted(() => ({ groups: new Map<string, unknown>(), asked: [] as unknown[] }))
vi.mock('@/net/api/groups', () => ({
  getGroup: async (id: number) => {
    served.asked.push(id)
    const group = served.groups.get(String(id))
    return group ? { code: 200, data: group } : { code: 500, message: '群组不存在', data: null }
  },
}))

interface Drawn {
  images: string[]
  greys: number[][]
  exported: boolean
}

/** A painter over a recording canvas; `broken` images fail to load, `tainted` makes the export throw. */
function fakePainter({ broken = [] as string[], tainted = false, noContext = false } = {}) {
  const drawings: Drawn[] = []
  const painter: Painter = {
    loadImage: async (url) => {
      if (broken.includes(url)) throw new Error('404')
      return { url } as unknown as CanvasImageSource
    },
    createCanvas: () => {
      const drawn: Drawn = { images: [], greys: [], exported: false }
      drawings.push(drawn)
      let fill = ''
      const context = {
        set fillStyle(v: string) {
          fill = v
        },
        fillRect: (x: number, y: number, w: number, h: number) => {
          if (fill === TILE_GREY) drawn.greys.push([x, y, w, h])
        },
        drawImage: (image: { url: string }) => drawn.images.push(image.url),
      }
      return {
        getContext: () => (noContext ? null : context),
        toBlob: (done: (b: Blob | null) => void) => {
          if (tainted) throw new DOMException('The canvas has been tainted by cross-origin data.', 'SecurityError')
          drawn.exported = true
          done(new Blob(['png']))
        },
      } as unknown as HTMLCanvasElement
    },
    createUrl: () => `blob:mosaic-${drawings.length}`,
  }
  return { painter, drawings }
}

const urls = (ids: number[]) => ids.map(userAvatarUrl)
const range = (n: number, from = 1) => Array.from({ length: n }, (_, i) => from + i)

function overlaps(a: Tile, b: Tile): boolean {
  return a.x < b.x + b.size - 1e-9 && b.x < a.x + a.size - 1e-9 && a.y < b.y + b.size - 1e-9 && b.y < a.y + a.size - 1e-9
}

const rowsOf = (tiles: Tile[]) => new Set(tiles.map((t) => t.y.toFixed(6))).size

describe('mosaic layout', () => {
  it.each([
    [1, 1, 1, 1],
    [2, 2, 2, 1],
    [3, 2, 3, 2],
    [4, 2, 4, 2],
    [5, 3, 5, 2],
    [7, 3, 7, 3],
    [9, 3, 9, 3],
    [14, 3, 9, 3],
  ])('%i members: %i per row, %i squares in %i rows, none overlapping, all inside', (members, across, squares, rows) => {
    expect(perRow(Math.min(members, 9))).toBe(across)
    const tiles = mosaicTiles(members)
    expect(tiles).toHaveLength(squares)
    expect(rowsOf(tiles)).toBe(rows)
    const widest = Math.max(...[...new Set(tiles.map((t) => t.y))].map((y) => tiles.filter((t) => t.y === y).length))
    expect(widest).toBe(across)
    for (const t of tiles) {
      expect(t.x).toBeGreaterThanOrEqual(0)
      expect(t.y).toBeGreaterThanOrEqual(0)
      expect(t.x + t.size).toBeLessThanOrEqual(1)
      expect(t.y + t.size).toBeLessThanOrEqual(1)
    }
    tiles.forEach((a, i) => tiles.slice(i + 1).forEach((b) => expect(overlaps(a, b)).toBe(false)))
  })

  it('draws only the first nine of twelve avatars, in order', async () => {
    const { painter, drawings } = fakePainter()
    const made = await drawMosaic(urls(range(12)), painter)
    expect(made).toEqual({ kind: 'image', url: 'blob:mosaic-1' })
    expect(drawings[0].images).toEqual(urls(range(9)))
  })
})

describe('failures while drawing', () => {
  it('a member whose avatar fails gets a grey square where it belongs and the mosaic is still made', async () => {
    const { painter, drawings } = fakePainter({ broken: [userAvatarUrl(2)] })
    const made = await drawMosaic(urls([1, 2, 3]), painter)
    expect(made.kind).toBe('image')
    expect(drawings[0].images).toEqual(urls([1, 3]))
    const second = mosaicTiles(3)[1]
    expect(drawings[0].greys).toEqual([[second.x, second.y, second.size, second.size].map((v) => Math.round(v * MOSAIC_SIDE))])
  })

  it.each([
    ['the canvas is tainted', { tainted: true }],
    ['there is no 2d context', { noContext: true }],
  ])('when %s the avatars are laid out as images instead', async (_case, options) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const { painter } = fakePainter(options)
    expect(await drawMosaic(urls([4, 5]), painter)).toEqual({ kind: 'grid', urls: urls([4, 5]) })
  })
})

describe('members shown', () => {
  afterEach(() => {
    served.groups.clear()
    served.asked.length = 0
  })

  it('the first nine present members of the local table, the owner first', async () => {
    await freshDatabase()
    const rows = range(12).map((uid) => ({ uid, groupId: 7, name: `m${uid}`, type: uid === 5 ? 1 : 0, remove: uid === 2 ? 1 : 0 }))
    await InitializeTable.insert([...rows, { uid: 99, groupId: 8, name: 'other', type: 0, remove: 0 }], 'Members')
    expect(await mosaicMembers(7)).toEqual([5, 1, 3, 4, 6, 7, 8, 9, 10])
    expect(served.asked).toEqual([])
  })

  it('asks the service when the group has no members here', async () => {
    await freshDatabase()
    served.groups.set('7', {
      id: 7,
      name: 'g',
      memberList: [
        { uid: 3, type: 0 },
        { uid: 4, type: 1 },
        { uid: 6, type: 0, remove: 1 },
      ],
    })
    expect(await mosaicMembers(7)).toEqual([4, 3])
    await expect(mosaicMembers(8)).rejects.toThrow('群组不存在')
  })
})

describe('made once, after paint, a few at a time', () => {
  function avatars(members: Record<string, number[]>, limit = 2) {
    const { painter, drawings } = fakePainter()
    const painted: (() => void)[] = []
    const revoked: string[] = []
    const deps: GroupAvatarDeps = {
      members: async (id) => members[String(id)],
      painter,
      revokeUrl: (url) => revoked.push(url),
      afterPaint: (work) => painted.push(work),
      limit,
    }
    const paint = () => painted.splice(0).forEach((work) => work())
    return { cache: new GroupAvatars(deps), drawings, paint, revoked }
  }

  it('the same group and members are drawn once; new members after a change are drawn again', async () => {
    const members = { 7: [1, 2, 3] }
    const { cache, drawings, paint, revoked } = avatars(members)
    const first = cache.request(7)
    const second = cache.request(7)
    paint()
    const [a, b] = await Promise.all([first.mosaic, second.mosaic])
    expect(b).toBe(a)
    expect(cache.cached(7)).toBe(a)
    expect(drawings).toHaveLength(1)

    members[7] = [1, 2, 3, 4]
    cache.forget(7)
    expect(cache.cached(7)).toBeUndefined()
    const third = cache.request(7)
    paint()
    const c = await third.mosaic
    expect(drawings).toHaveLength(2)
    expect(drawings[1].images).toEqual(urls([1, 2, 3, 4]))
    expect(c).not.toEqual(a)
    expect(revoked).toEqual([a.kind === 'image' ? a.url : ''])
  })

  it('nothing is drawn before the page has painted; then at most `limit` at once, promoted ones first', async () => {
    const members = Object.fromEntries(range(5, 1).map((g) => [String(g), [g * 10]]))
    const { painter } = fakePainter()
    const started: number[] = []
    let inFlight = 0
    let most = 0
    const gates: (() => void)[] = []
    const painted: (() => void)[] = []
    const cache = new GroupAvatars({
      members: async (id) => {
        started.push(Number(id))
        most = Math.max(most, ++inFlight)
        await new Promise<void>((open) => gates.push(open))
        inFlight--
        return members[String(id)]
      },
      painter,
      revokeUrl: () => undefined,
      afterPaint: (work) => painted.push(work),
      limit: 2,
    })
    const tickets = range(5).map((g) => cache.request(g))
    tickets[3].promote()
    await Promise.resolve()
    expect(started).toEqual([])
    painted.splice(0).forEach((work) => work())
    for (let opened = 0; opened < 5; opened++) {
      await vi.waitFor(() => expect(gates.length).toBeGreaterThan(0))
      gates.shift()?.()
    }
    await Promise.all(tickets.map((t) => t.mosaic))
    expect(started).toEqual([4, 1, 2, 3, 5])
    expect(most).toBe(2)
  })

  it('a cancelled request is never made', async () => {
    const { cache, drawings, paint } = avatars({ 1: [10], 2: [20] })
    const dropped = cache.request(1)
    const kept = cache.request(2)
    dropped.cancel()
    paint()
    await kept.mosaic
    expect(drawings.map((d) => d.images)).toEqual([urls([20])])
  })

  it('"refreshGroupMember" drops the group from the page-wide cache', () => {
    const forget = vi.spyOn(groupAvatars, 'forget')
    bus.emit('refreshGroupMember', { id: 12 })
    expect(forget).toHaveBeenCalledWith(12)
    forget.mockRestore()
  })
})
