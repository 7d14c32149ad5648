// The picture of a group: its members' avatars laid out in a square, drawn on a canvas.

/** At most this many members are shown. */
export const MOSAIC_MEMBERS = 9
/** Side of the drawn picture in pixels: sharp at twice the largest size it is shown at. */
export const MOSAIC_SIDE = 132
const GAP = 0.03
export const TILE_GREY = '#d6d6d6'
const BACKGROUND = '#e9e9e9'

/** One avatar's square, as fractions of the picture's side. */
export interface Tile {
  x: number
  y: number
  size: number
}

/** More than four members three per row, two to four two per row, one alone. */
export function perRow(count: number): number {
  if (count > 4) return 3
  return count > 1 ? 2 : 1
}

/** Squares for `count` avatars (at most nine); an incomplete row goes first and is centred, the block is centred too. */
export function mosaicTiles(count: number): Tile[] {
  const n = Math.min(Math.max(count, 0), MOSAIC_MEMBERS)
  if (n === 0) return []
  const across = perRow(n)
  const size = (1 - GAP * (across + 1)) / across
  const rows = Math.ceil(n / across)
  const top = (1 - rows * size - (rows - 1) * GAP) / 2
  const firstRow = n - (rows - 1) * across
  const tiles: Tile[] = []
  for (let i = 0; i < n; i++) {
    const row = i < firstRow ? 0 : 1 + Math.floor((i - firstRow) / across)
    const column = row === 0 ? i : (i - firstRow) % across
    const inRow = row === 0 ? firstRow : across
    const left = (1 - inRow * size - (inRow - 1) * GAP) / 2
    tiles.push({ x: left + column * (size + GAP), y: top + row * (size + GAP), size })
  }
  return tiles
}

// While loading: nine grey squares painted as backgrounds of the avatar's own box, so a list of
// two hundred groups gets no extra elements before its first paint.
const NINE = mosaicTiles(MOSAIC_MEMBERS)
const at = (offset: number, size: number) => `${((offset / (1 - size)) * 100).toFixed(2)}%`
export const PLACEHOLDER_STYLE = {
  backgroundImage: NINE.map(() => `linear-gradient(${TILE_GREY}, ${TILE_GREY})`).join(', '),
  backgroundPosition: NINE.map((t) => `${at(t.x, t.size)} ${at(t.y, t.size)}`).join(', '),
  backgroundSize: `${(NINE[0].size * 100).toFixed(2)}% ${(NINE[0].size * 100).toFixed(2)}%`,
  backgroundRepeat: 'no-repeat',
}

/** A drawn picture, or the avatars to lay out as images when the canvas could not be exported. */
export type Mosaic = { kind: 'image'; url: string } | { kind: 'grid'; urls: string[] }

/** What drawing needs from the browser; tests hand in their own. */
export interface Painter {
  /** Resolves with the loaded image, rejects when it cannot be loaded. */
  loadImage(url: string): Promise<CanvasImageSource>
  createCanvas(side: number): HTMLCanvasElement
  createUrl(blob: Blob): string
}

export const browserPainter: Painter = {
  loadImage: (url) =>
    new Promise((resolve, reject) => {
      const image = new Image()
      // Pixels of a CORS-approved image may be exported; without it the canvas would be tainted.
      image.crossOrigin = 'anonymous'
      image.decoding = 'async'
      image.onload = () => resolve(image)
      image.onerror = () => reject(new Error(`头像加载失败：${url}`))
      image.src = url
    }),
  createCanvas: (side) => Object.assign(document.createElement('canvas'), { width: side, height: side }),
  createUrl: (blob) => URL.createObjectURL(blob),
}

function exported(canvas: HTMLCanvasElement): Promise<Blob> {
  return new Promise((resolve, reject) => {
    // A tainted canvas throws a SecurityError here.
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('画布无法导出'))), 'image/png')
  })
}

/** Draws the avatars at `urls`; a member whose image fails gets a grey square. */
export async function drawMosaic(urls: string[], painter: Painter): Promise<Mosaic> {
  const shown = urls.slice(0, MOSAIC_MEMBERS)
  const images = await Promise.all(shown.map((url) => painter.loadImage(url).catch(() => null)))
  try {
    const canvas = painter.createCanvas(MOSAIC_SIDE)
    const context = canvas.getContext('2d')
    if (!context) throw new Error('画布不可用')
    context.fillStyle = BACKGROUND
    context.fillRect(0, 0, MOSAIC_SIDE, MOSAIC_SIDE)
    mosaicTiles(shown.length).forEach((tile, i) => {
      const [x, y, side] = [tile.x, tile.y, tile.size].map((v) => Math.round(v * MOSAIC_SIDE))
      const image = images[i]
      if (image) {
        context.drawImage(image, x, y, side, side)
      } else {
        context.fillStyle = TILE_GREY
        context.fillRect(x, y, side, side)
      }
    })
    return { kind: 'image', url: painter.createUrl(await exported(canvas)) }
  } catch (e) {
    console.warn('群头像改用图片拼接', e)
    return { kind: 'grid', urls: shown }
  }
}
