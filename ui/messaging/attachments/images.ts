// Pictures: thumbnails and compression first, all shown at once; then upload and send each in turn.
import type { Author, Conversation } from '@/messaging/outgoing'
import { siteinfo } from '@/shell/siteinfo'
import { toast } from '@/shell/feedback'
import { base64toFile, readDataUrl } from './dataUrl'
import { isGif, objectKey, thumbnailType } from './keys'
import { IMAGE_TOO_LARGE, imageTooLarge } from './limits'
import { storeMedia, uploadAndDeliver, type PreparedSend } from './mediaSend'
import { browserPictures, type PictureTools } from './media'
import { showProgress } from './progress'
import { thumbnailSize } from './thumbnail'

export const IMAGE_PROGRESS = '处理图片压缩...'
export const IMAGE_FAILED = '图片处理失败'

/** The local record of one picture; the uploads wait until every picture is prepared. */
async function preparePicture(file: File, conversation: Conversation, me: Author, tools: PictureTools): Promise<PreparedSend> {
  const dataUrl = await readDataUrl(file)
  const thumb = objectKey(file.name)
  const image = objectKey(file.name)
  const original = await tools.measure(dataUrl)
  const size = thumbnailSize(original)
  const gif = isGif(file)
  // A GIF is its own thumbnail: redrawing would stop the animation.
  const thumbUrl = gif ? dataUrl : await tools.redraw(dataUrl, size, thumbnailType(file.name))
  const content = {
    bucket: siteinfo.chatSpaceBucket,
    image,
    oh: original.height,
    ow: original.width,
    th: size.height,
    tw: size.width,
    thumb,
  }
  const send = await storeMedia({ content, format: 1, preview: { content: thumbUrl, uuid: thumb } }, conversation, me)
  const full = gif ? file : await tools.compress(file)
  return {
    send,
    uploads: [
      { file: base64toFile(thumbUrl), key: thumb },
      { file: full, key: image },
    ],
  }
}

/** Sends pictures as format 1 messages; a picture that cannot be decoded is left out and reported. */
export async function sendImages(
  files: File[],
  conversation: Conversation,
  me: Author,
  tools: PictureTools = browserPictures,
): Promise<void> {
  if (files.some((file) => imageTooLarge(file.size))) {
    toast('warning', IMAGE_TOO_LARGE)
    return
  }
  const prepared: PreparedSend[] = []
  const progress = showProgress(IMAGE_PROGRESS)
  try {
    for (const file of files) {
      try {
        prepared.push(await preparePicture(file, conversation, me, tools))
      } catch (cause) {
        console.error('图片处理失败', file.name, cause)
        toast('error', IMAGE_FAILED)
      }
    }
  } finally {
    progress.close()
  }
  for (const picture of prepared) await uploadAndDeliver(picture, conversation, me)
}
