// The canvas and media-element work of attachments: measuring and redrawing
// pictures, compressing them, and taking a video's cover frame.
import imageCompression from 'browser-image-compression'
import { thumbnailSize, type Size } from './thumbnail'
import type { ThumbnailType } from './keys'

export interface PictureTools {
  measure(dataUrl: string): Promise<Size>
  /** The picture redrawn at `size`, as a data URL of `type`. */
  redraw(dataUrl: string, size: Size, type: ThumbnailType): Promise<string>
  /** The picture compressed to about 300 KB. */
  compress(file: File): Promise<Blob>
}

export interface VideoCover extends Size {
  /** PNG data URL of the first frame at thumbnail size. */
  dataUrl: string
  /** Seconds, as the media element reports them. */
  duration: number
}

export interface VideoTools {
  cover(file: File): Promise<VideoCover>
}

const TARGET_KB = 300
const PAUSE_AFTER_MS = 500
const FRAME_SETTLE_MS = 16

function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((done, failed) => {
    const image = new Image()
    image.onload = () => done(image)
    image.onerror = () => failed(new Error('图片无法解码'))
    image.src = src
  })
}

function drawToDataUrl(source: CanvasImageSource, size: Size, type: ThumbnailType): string {
  const canvas = document.createElement('canvas')
  canvas.width = size.width
  canvas.height = size.height
  const context = canvas.getContext('2d')
  if (!context) throw new Error('画布不可用')
  // JPEG has no transparency: paint it white rather than black.
  if (type === 'image/jpeg') {
    context.fillStyle = '#fff'
    context.fillRect(0, 0, size.width, size.height)
  }
  context.drawImage(source, 0, 0, size.width, size.height)
  return canvas.toDataURL(type)
}

export const browserPictures: PictureTools = {
  async measure(dataUrl) {
    const image = await loadImage(dataUrl)
    return { width: image.naturalWidth, height: image.naturalHeight }
  },
  async redraw(dataUrl, size, type) {
    return drawToDataUrl(await loadImage(dataUrl), size, type)
  },
  // In the page itself: the library's worker would fetch its script from a CDN.
  compress: (file) => imageCompression(file, { maxSizeMB: TARGET_KB / 1024, useWebWorker: false }),
}

/** Plays the video muted in a hidden element and draws its first frame. */
function coverOf(file: File): Promise<VideoCover> {
  const video = document.createElement('video')
  const url = URL.createObjectURL(file)
  video.muted = true
  video.playsInline = true
  video.preload = 'auto'
  video.style.display = 'none'
  document.body.appendChild(video)
  const pause = setTimeout(() => video.pause(), PAUSE_AFTER_MS)
  const cleanUp = () => {
    clearTimeout(pause)
    video.pause()
    video.removeAttribute('src')
    video.load()
    video.remove()
    URL.revokeObjectURL(url)
  }
  return new Promise<VideoCover>((done, failed) => {
    video.addEventListener('error', () => failed(new Error(`视频无法解码：${video.error?.message ?? file.name}`)), { once: true })
    video.addEventListener(
      'loadeddata',
      () => {
        setTimeout(() => {
          try {
            const width = video.videoWidth
            const height = video.videoHeight
            if (!width || !height) throw new Error('视频没有画面')
            const dataUrl = drawToDataUrl(video, thumbnailSize({ width, height }), 'image/png')
            done({ dataUrl, width, height, duration: video.duration })
          } catch (e) {
            failed(e instanceof Error ? e : new Error(String(e)))
          }
        }, FRAME_SETTLE_MS)
      },
      { once: true },
    )
    video.src = url
    // Autoplay may be refused; the first frame still loads.
    video.play().catch(() => undefined)
  }).finally(cleanUp)
}

export const browserVideo: VideoTools = { cover: coverOf }
