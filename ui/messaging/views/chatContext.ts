// What the entry views need to know about the conversation around them. The
// chat page provides it; views shown elsewhere (history) fall back to the record.
import { inject, provide, type InjectionKey } from 'vue'
import type { MessageRecord } from '@/messaging/model'

export interface ChatContext {
  /** The records listed in the open conversation, oldest first. */
  messages(): readonly MessageRecord[]
  /** The peer of the open one-to-one conversation (call-backs go to them). */
  peerId(): number | null
}

const chatContextKey: InjectionKey<ChatContext> = Symbol('chatContext')

export function provideChatContext(context: ChatContext): void {
  provide(chatContextKey, context)
}

export function useChatContext(): ChatContext | null {
  return inject(chatContextKey, null)
}
