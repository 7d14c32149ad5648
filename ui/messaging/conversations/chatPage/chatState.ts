// What the chat page holds for the open conversation.
import type { Row } from '@/db'

export interface ChatState {
  chatid: string
  chataction: string
  /** The entry, or the user/group/account row while no entry exists. */
  reply: Row | null
  /** Records oldest first. */
  messageList: Row[]
  /** Every record older than the first one listed is listed too: walking back has reached the start. */
  complete: boolean
  chatBottom: boolean
  title: string
  subtitle: string
  age: number
  placeholder: string
  typing: boolean
}

export function initialChatState(chatid = '', chataction = ''): ChatState {
  return {
    chatid,
    chataction,
    reply: null,
    messageList: [],
    complete: false,
    chatBottom: true,
    title: '',
    subtitle: '',
    age: 0,
    placeholder: '',
    typing: false,
  }
}
