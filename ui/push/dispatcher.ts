// Live dispatch of one push message: acknowledge, then hand it to its handler.
import type { PushMessage } from '@/net/push/frame'
import { needsAcknowledge, routeOf } from './actions'
import { markMoment } from './moment'

export interface DispatchDeps {
  /** POST /message/receive/{id}?action={action}; rejects when the service did not take it. */
  acknowledge(id: number, action: string): Promise<void>
  /** The signed-in user's id as decimal text. */
  ownUserId(): string
  signedInElsewhere(message: PushMessage): unknown
  accountDisabled(message: PushMessage): unknown
  notifyNewMessage(message: PushMessage): unknown
  handleMessage(message: PushMessage): unknown
  handleEvent(message: PushMessage): unknown
  checkCall(message: PushMessage): unknown
}

/** Starts a handler without waiting; its failure loses only its own message. */
function start(name: string, run: () => unknown): void {
  try {
    Promise.resolve(run()).catch((error: unknown) => console.error(`${name} 处理失败`, error))
  } catch (error) {
    console.error(`${name} 处理失败`, error)
  }
}

export function createDispatcher(deps: DispatchDeps): (message: PushMessage) => Promise<void> {
  return async (message) => {
    console.log(message)
    if (needsAcknowledge(message.action)) {
      try {
        await deps.acknowledge(message.id, message.action)
      } catch (error) {
        console.warn('消息确认失败', message.id, error)
        return
      }
    }
    switch (routeOf(message.action)) {
      case 'signedInElsewhere':
        deps.signedInElsewhere(message)
        return
      case 'accountDisabled':
        deps.accountDisabled(message)
        return
      case 'chatMessage':
        start('新消息提醒', () => deps.notifyNewMessage(message))
        start('消息', () => deps.handleMessage(message))
        return
      case 'ownMessageCopy':
        start('消息', () => deps.handleMessage(message))
        return
      case 'officialMessage':
        start('新消息提醒', () => deps.notifyNewMessage(message))
        start('事件', () => deps.handleEvent(message))
        return
      case 'event':
        start('事件', () => deps.handleEvent(message))
        return
      case 'moment':
        try {
          await deps.handleEvent(markMoment(message, deps.ownUserId()))
        } catch (error) {
          console.error('朋友圈事件处理失败', error)
        }
        return
      case 'call':
        start('通话', () => deps.checkCall(message))
        return
      case 'none':
        return
    }
  }
}
