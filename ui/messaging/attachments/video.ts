// Videos: a cover frame, the local record, then the cover and the video uploaded, then the send.
import type { Author, Conversation } from '@/messaging/outgoing'
import { siteinfo } from '@/shell/siteinfo'
import { toast } from '@/shell/feedback'
import { base64toFile } from './dataUrl'
import { coverKey, videoKey } from './keys'
import { VIDEO_TOO_LARGE, videoTooLarge } from './limits'
import { storeMedia, uploadAndDeliver, type PreparedSend } from './mediaSend'
import { browserVideo, type VideoTools } from './media'
import { showProgress } from './progress'

export const VIDEO_PROGRESS = '处理视频封面...'
export const VIDEO_FAILED = '视频处理失败'

async function prepareVideo(file: File, conversation: Conversation, me: Author, tools: VideoTools): Promise<PreparedSend> {
  const cover = await tools.cover(file)
  const image = coverKey()
  const video = videoKey()
  const content = {
    bucket: siteinfo.chatSpaceBucket,
    image,
    mode: cover.height > cover.width ? 1 : 0,
    // Recordings without duration metadata report Infinity.
    duration: Number.isFinite(cover.duration) ? Math.trunc(cover.duration) : 0,
    size: file.size,
    video,
    width: cover.width,
    height: cover.height,
  }
  const send = await storeMedia({ content, format: 3, preview: { content: cover.dataUrl, uuid: image } }, conversation, me)
  return {
    send,
    uploads: [
      { file: base64toFile(cover.dataUrl), key: image },
      { file, key: video },
    ],
  }
}

/** Sends a video as a format 3 message; one the page cannot play is reported and not sent. */
export async function sendVideo(file: File, conversation: Conversation, me: Author, tools: VideoTools = browserVideo): Promise<void> {
  if (videoTooLarge(file.size)) {
    toast('warning', VIDEO_TOO_LARGE)
    return
  }
  let prepared: PreparedSend
  const progress = showProgress(VIDEO_PROGRESS)
  try {
    prepared = await prepareVideo(file, conversation, me, tools)
  } catch (cause) {
    console.error('视频处理失败', file.name, cause)
    toast('error', VIDEO_FAILED)
    return
  } finally {
    progress.close()
  }
  await uploadAndDeliver(prepared, conversation, me)
}
