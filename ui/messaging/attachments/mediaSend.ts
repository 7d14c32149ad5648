// A media message: its local record (with the preview appendix), then its uploads in order, then the send.
import { deliver, isRemoved, localRecord, storeLocal, type Author, type Conversation, type LocalSend } from '@/messaging/outgoing'
import { insertFile, updateMessageState } from '@/messaging/model'
import { uploadFile } from '@/net/api/files'
import { bus } from '@/shell/bus'
import { siteinfo } from '@/shell/siteinfo'

export interface Upload {
  file: Blob
  key: string
}

export interface PreparedSend {
  send: LocalSend
  uploads: Upload[]
}

export interface MediaPost {
  content: Record<string, unknown>
  format: number
  /** The local preview (thumbnail or cover data URL) shown to the sender from the appendix. */
  preview?: { content: string; uuid: string }
}

// Local ids are the record time; several records made in one millisecond must still differ.
let lastStamp = 0
function stamp(): number {
  lastStamp = Math.max(Date.now(), lastStamp + 1)
  return lastStamp
}

/** Stores the preview appendix and the local record; the chat page shows it at once. */
export async function storeMedia(post: MediaPost, conversation: Conversation, me: Author): Promise<LocalSend> {
  let appendixId: number | undefined
  if (post.preview) {
    const stored = await insertFile(post.preview)
    if (stored === null) throw new Error(`preview ${post.preview.uuid} was not stored`)
    appendixId = stored
  }
  const content = JSON.stringify(post.content)
  return storeLocal(localRecord({ content, format: post.format, appendixId }, conversation, me, {}, stamp()), conversation)
}

// Uploads left over by a transport failure, by local id, for the resend.
const unfinished = new Map<number, Upload[]>()

async function markFailed(localId: number, chatid: string): Promise<void> {
  await updateMessageState(localId, 0, 1)
  bus.emit('updateMessageList', { chatid })
  bus.emit('updateMessageList', { id: localId, chatid })
}

/** Uploads one after another; on a transport failure the rest is kept and the record fails. */
async function uploadInOrder(localId: number, chatid: string, uploads: Upload[]): Promise<boolean> {
  for (let i = 0; i < uploads.length; i++) {
    try {
      await uploadFile(siteinfo.chatSpaceBucket, uploads[i].file, uploads[i].key)
    } catch (cause) {
      // The REST client has shown the error already.
      console.error('附件上传失败', uploads[i].key, cause)
      unfinished.set(localId, uploads.slice(i))
      await markFailed(localId, chatid)
      return false
    }
  }
  unfinished.delete(localId)
  return true
}

/**
 * Uploads, then sends. A conversation I was removed from keeps its failed record and uploads nothing.
 * False when an upload failed on the way (the record is failed and keeps the rest for a retry).
 */
export async function uploadAndDeliver(prepared: PreparedSend, conversation: Conversation, me: Author): Promise<boolean> {
  if (isRemoved(conversation)) return true
  if (!(await uploadInOrder(prepared.send.localId, conversation.chatid, prepared.uploads))) return false
  await deliver(prepared.send, conversation, me)
  return true
}

/**
 * Before resending a failed media record: the uploads a transport failure left
 * undone, retried in order. True when none are left (the send may follow).
 */
export async function retryUploads(localId: number, chatid: string): Promise<boolean> {
  const uploads = unfinished.get(localId)
  if (!uploads) return true
  await updateMessageState(localId, 1, 0)
  bus.emit('updateMessageList', { id: localId, chatid })
  return uploadInOrder(localId, chatid, uploads)
}
