// Files: pictures and videos take their own paths; anything else is a format 4 message.
import type { Author, Conversation } from '@/messaging/outgoing'
import { siteinfo } from '@/shell/siteinfo'
import { toast } from '@/shell/feedback'
import { sendImages } from './images'
import { objectKey } from './keys'
import { FILE_TOO_LARGE, fileTooLarge } from './limits'
import { storeMedia, uploadAndDeliver } from './mediaSend'
import type { PictureTools, VideoTools } from './media'
import { sendVideo } from './video'

/** Sends a plain file; its key takes the picture extension rule, its own name travels in `name`. */
export async function sendFile(file: File, conversation: Conversation, me: Author): Promise<void> {
  if (fileTooLarge(file.size)) {
    toast('warning', FILE_TOO_LARGE)
    return
  }
  const key = objectKey(file.name)
  const content = { bucket: siteinfo.chatSpaceBucket, file: key, name: file.name, size: file.size }
  const send = await storeMedia({ content, format: 4 }, conversation, me)
  await uploadAndDeliver({ send, uploads: [{ file, key }] }, conversation, me)
}

export interface MediaTools {
  pictures?: PictureTools
  video?: VideoTools
}

/** A file chosen or dropped by the user, routed by its MIME type. */
export function sendChosenFile(file: File, conversation: Conversation, me: Author, tools: MediaTools = {}): Promise<void> {
  if (file.type.startsWith('image/')) return sendImages([file], conversation, me, tools.pictures)
  if (file.type.startsWith('video/')) return sendVideo(file, conversation, me, tools.video)
  return sendFile(file, conversation, me)
}
