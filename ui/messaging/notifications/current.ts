// Whether a message belongs to the conversation the chat page shows.
import { store } from '@/shell/store'

export interface RoutedMessage {
  action: string
  sender: string | number
}

const CONVERSATION_ACTIONS = new Set(['0', '3', '4', '200'])

export function isCurrentConversation(message: RoutedMessage, route: Record<string, unknown> = store.state.user.routePath): boolean {
  if (route.id === undefined || route.id === null || route.id === '') return false
  const action = String(message.action)
  // A robot message ("4") is not current while its group is shown with action "3".
  return CONVERSATION_ACTIONS.has(action) && String(route.action) === action && String(route.id) === String(message.sender)
}
