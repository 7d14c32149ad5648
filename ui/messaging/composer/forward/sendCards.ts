// User cards: each chosen friend goes as its own format 14 message, one after another.
import type { Row } from '@/db'
import { toast } from '@/shell/feedback'
import { sendNew, type Author, type Conversation } from '@/messaging/outgoing'

export const CARD_PICK_REQUIRED = '请选择好友名片'
const USER_CARD = 14

export async function sendCards(friends: Row[], conversation: Conversation, me: Author): Promise<void> {
  if (friends.length === 0) {
    toast('warning', CARD_PICK_REQUIRED)
    return
  }
  for (const friend of friends) {
    await sendNew(
      { content: JSON.stringify({ id: Number(friend.id), name: String(friend.name ?? '') }), format: USER_CARD },
      conversation,
      me,
    )
  }
}
