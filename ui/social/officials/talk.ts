// Talking to an account in its chat: own messages, menu entries and the account's answers.
import type { Row } from '@/db'
import { updateReply } from '@/db'
import { openLink } from '@/messaging/views'
import { currentViewer, emojReplace, storeClientRecord } from '@/messaging/model'
import { postMicroWebhook, type WebhookReply } from '@/net/api/micro'
import { toast } from '@/shell/feedback'
import { OFFICIAL_ACTION } from './follow'
import type { MenuNode } from './menuTree'

export const NO_WEBHOOK = '请先配置服务号服务'

export type TalkAction = 'text' | 'menu'

let clock = 0
/** Local ids of records written here: time-based, never twice in one millisecond. */
function nextStamp(now: number): number {
  clock = Math.max(clock + 1, now)
  return clock
}

/** Stores what the account said: a text, or for a menu request its whole answer as JSON text. */
export async function storeAccountReply(accountId: number, content: string, format: number, now = Date.now()): Promise<void> {
  const stamp = nextStamp(now)
  await storeClientRecord(
    {
      id: stamp,
      action: OFFICIAL_ACTION,
      sender: accountId,
      receiver: currentViewer().id,
      extra: accountId,
      content,
      format,
      title: '',
      timestamp: stamp,
      createTime: stamp,
    },
    0,
  )
  await updateReply()
}

/** Asks the account through the service; an answer other than code 200 leaves nothing in the chat. */
export async function askAccount(account: Row, content: string, action: TalkAction): Promise<boolean> {
  if (!account.webhook) {
    toast('error', NO_WEBHOOK)
    return false
  }
  const id = Number(account.id)
  const answer = await postMicroWebhook(id, { content, action, format: 0, title: '' })
  if (Number(answer.code) !== 200 || !answer.data) return false
  const data: WebhookReply = answer.data
  const text = action === 'text' ? String(data.content ?? '') : JSON.stringify(data)
  await storeAccountReply(id, text, Number(data.format) || 0)
  return true
}

/** Sends the editor's text: stored as my message (failed when the conversation is removed), then asked. */
export async function sendText(account: Row, html: string, action: TalkAction, removed: boolean, now = Date.now()): Promise<void> {
  const me = currentViewer().id
  const stamp = nextStamp(now)
  await storeClientRecord({
    id: stamp,
    action: OFFICIAL_ACTION,
    sender: me,
    receiver: Number(account.id),
    extra: me,
    content: html,
    format: 0,
    title: '{}',
    fail: removed ? 1 : 0,
    timestamp: stamp,
    createTime: stamp,
  })
  await updateReply()
  if (!removed) await askAccount(account, emojReplace(html), action)
}

/** Clicking a menu entry without children: post its code, open its page, or show its text. */
export async function runMenuEntry(account: Row, entry: MenuNode, title: string): Promise<void> {
  switch (Number(entry.type)) {
    case 1:
      await askAccount(account, String(entry.code ?? ''), 'menu')
      return
    case 2:
      openLink(entry.content, title || '服务号')
      return
    case 3:
      await storeAccountReply(Number(account.id), String(entry.content ?? ''), 0)
      return
  }
}
