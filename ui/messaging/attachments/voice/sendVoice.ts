// A recorded voice message: the local record, the upload, the send (format 2).
import type { Author, Conversation } from '@/messaging/outgoing'
import { toast } from '@/shell/feedback'
import { siteinfo } from '@/shell/siteinfo'
import { voiceKey } from '../keys'
import { storeMedia, uploadAndDeliver } from '../mediaSend'
import { showProgress } from '../progress'
import type { RecordedVoice } from './recorder'

export const VOICE_PROGRESS = '语音发送中'
export const VOICE_FAILED = '语音发送失败，请稍后重试'

export const voiceExtension = (type: string) => (type.includes('wav') ? '.wav' : type.includes('ogg') ? '.ogg' : '.webm')

export async function sendVoice({ blob, duration }: RecordedVoice, conversation: Conversation, me: Author): Promise<void> {
  if (blob.size === 0) return
  const extension = voiceExtension(blob.type)
  const file = new File([blob], `voice-${Date.now()}${extension}`, { type: blob.type })
  const key = voiceKey(extension)
  const progress = showProgress(VOICE_PROGRESS)
  try {
    const content = { bucket: siteinfo.chatSpaceBucket, file: key, length: duration, size: blob.size }
    const send = await storeMedia({ content, format: 2 }, conversation, me)
    if (!(await uploadAndDeliver({ send, uploads: [{ file, key }] }, conversation, me))) toast('error', VOICE_FAILED)
  } catch (cause) {
    console.error('语音发送失败', cause)
    toast('error', VOICE_FAILED)
  } finally {
    progress.close()
  }
}
