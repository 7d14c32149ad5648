// What the chat page holds for the open conversation.
import type { Row } from '@/db'

export interface ChatState {
  chatid: string
  chataction: string
  /** The entry, or the user/group/account row while no entry exists. */
  reply: Row | null
  /** Records oldest first. */
  messageList: Row[]
  /** Smallest local id loaded; 0 before the first load. */
  firstId: number
  pageSize: { limit: number; page: number }
  status: number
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
    firstId: 0,
    pageSize: { limit: 20, page: 0 },
    status: 0,
    chatBottom: true,
    title: '',
    subtitle: '',
    age: 0,
    placeholder: '',
    typing: false,
  }
}
