// Pictures and a video uploaded to the moment bucket, each as the item a post names.
import {
  base64toFile,
  browserPictures,
  browserVideo,
  coverKey,
  isGif,
  objectKey,
  readDataUrl,
  thumbnailSize,
  thumbnailType,
  videoKey,
  type PictureTools,
  type VideoTools,
} from '@/messaging/attachments'
import { uploadFile } from '@/net/api/files'
import { siteinfo } from '@/shell/siteinfo'

export const UPLOAD_FAILED = '上传失败，请重试'

type Uploader = (bucket: string, file: Blob, name: string) => Promise<unknown>

export interface UploadTools {
  pictures: PictureTools
  video: VideoTools
  upload: Uploader
}

const browserTools: UploadTools = { pictures: browserPictures, video: browserVideo, upload: uploadFile }

/** A stored upload answers with code 200; anything else stops the post. */
async function store(tools: UploadTools, file: Blob, name: string): Promise<void> {
  const answer = (await tools.upload(siteinfo.momentSpaceBucket, file, name)) as { code?: unknown } | undefined
  if (Number(answer?.code) !== 200) throw new Error(`${UPLOAD_FAILED}: ${name}`)
}

export async function uploadPicture(file: File, tools: UploadTools = browserTools): Promise<Record<string, unknown>> {
  const dataUrl = await readDataUrl(file)
  const full = await tools.pictures.measure(dataUrl)
  const thumb = thumbnailSize(full)
  const image = objectKey(file.name)
  const thumbName = objectKey(file.name)
  const thumbFile = base64toFile(await tools.pictures.redraw(dataUrl, thumb, thumbnailType(file.name)), thumbName)
  await store(tools, thumbFile, thumbName)
  await store(tools, isGif(file) ? file : await tools.pictures.compress(file), image)
  return { bucket: siteinfo.momentSpaceBucket, image, thumb: thumbName, ow: full.width, oh: full.height, tw: thumb.width, th: thumb.height }
}

export async function uploadVideo(file: File, tools: UploadTools = browserTools): Promise<Record<string, unknown>> {
  const cover = await tools.video.cover(file)
  const image = coverKey()
  const video = videoKey()
  await store(tools, base64toFile(cover.dataUrl, image), image)
  await store(tools, file, video)
  return {
    bucket: siteinfo.momentSpaceBucket,
    size: file.size,
    duration: Math.round(cover.duration),
    mode: 0,
    video,
    image,
    width: cover.width,
    height: cover.height,
  }
}

/** Every file uploaded, in order; the first failure rejects, and nothing is to be posted then. */
export async function uploadAll(files: readonly File[], tools: UploadTools = browserTools): Promise<Record<string, unknown>[]> {
  const items: Record<string, unknown>[] = []
  for (const file of files)
    items.push(file.name.toLowerCase().endsWith('.mp4') ? await uploadVideo(file, tools) : await uploadPicture(file, tools))
  return items
}
