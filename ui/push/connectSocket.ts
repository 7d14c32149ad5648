// Connects this window's push channel and routes what arrives on it.
import { getOfflines } from '@/db'
import { CIMPushManager, stopConnect } from '@/net/push'
import type { PushReply } from '@/net/push'
import { receiveBatch, receiveMessage } from '@/net/api/messages'
import { busyCall } from '@/net/api/calls'
import { groupCallBusy } from '@/net/api/groupCalls'
import { isOk } from '@/net/types'
import { onAccountDisabled, onSignedInElsewhere } from '@/shell/accountNotices'
import { bus } from '@/shell/bus'
import { landed } from '@/shell/features'
import { registerHooks } from '@/shell/hooks'
import { slots } from '@/shell/slots'
import { store } from '@/shell/store'
import { createCheckCall } from './checkCall'
import { createDispatcher } from './dispatcher'
import { handleEvent, handleMessage, handleMessageRun, notifyNewMessage } from './handlers'

function ownUserId(): string {
  const id = store.state.user.user?.id
  return id === undefined || id === null ? '' : String(id)
}

export const checkCall = createCheckCall({
  inCall: () => Boolean(store.state.user.onLine),
  canRing: (kind) => landed(kind === 'single' ? 'calls' : 'groupCalls') && slots.callBox !== null,
  setOnline: (online) => store.commit('user/SET_ONLINE', online),
  setCallId: (userId) => store.commit('user/SET_CALLID', userId),
  answerBusy: (targetId) => busyCall(Number(targetId)),
  answerGroupBusy: (tag) => groupCallBusy(tag),
  emit: (event, payload) => bus.emit(event, payload),
})

export const dispatchPushMessage = createDispatcher({
  acknowledge: async (id, action) => {
    const answer = await receiveMessage(id, action)
    if (!isOk(answer)) throw new Error(`消息 ${id} 确认被拒绝：${answer.message ?? answer.code}`)
  },
  acknowledgeRun: async (messages) => {
    const answer = await receiveBatch(messages.map((m) => m.id))
    if (!isOk(answer)) throw new Error(`${messages.length} 条消息确认被拒绝：${answer.message ?? answer.code}`)
  },
  ownUserId,
  signedInElsewhere: (message) => onSignedInElsewhere(message),
  accountDisabled: () => onAccountDisabled(),
  notifyNewMessage,
  handleMessage,
  handleMessageRun,
  handleEvent,
  checkCall,
})

function onConnectFinished(): void {
  const uid = ownUserId()
  if (!uid) return
  console.log('登录')
  CIMPushManager.bindAccount(uid)
}

/**
 * Whatever arrived while this window had no bound connection (an outage, a service
 * restart, the moments before the first bind) is only in the offline list: read it
 * after every bind. Live pushes from then on overlap the list; storage keeps one copy.
 */
function onReplyReceived(reply: PushReply): void {
  if (reply.key !== 'client_bind' || reply.code !== '200') return
  console.log('上线响应')
  getOfflines().catch((e: unknown) => console.error('获取离线消息失败', e))
}

/** Connects when a session token exists; installs the channel callbacks in every case. */
export function connectSocket(): void {
  CIMPushManager.setTokenSource(() => store.state.user.token)
  if (store.state.user.token) CIMPushManager.connect()
  CIMPushManager.callbacks = {
    onConnectFinished,
    onReplyReceived,
    onMessageReceived: (message) => void dispatchPushMessage(message),
  }
  console.log('初始化绑定')
}

/** Hands the shell its push entry points (startup sequence and every sign-out path). */
export function installPush(): void {
  registerHooks({ connectPush: connectSocket, stopPush: stopConnect })
}
