// Burn-after-reading time of a conversation: kept in its entry, shown as the editor's placeholder.
import { ReplyService } from '@/db'
import { burnPlaceholder, GetCurrentReply } from '@/messaging/conversations'

export interface BurnState {
  age: number
  placeholder: string
}

/** A click on "焚毁": while burning it switches off; otherwise the options are offered. */
export function burnClick(age: number): 'off' | 'offer' {
  return age > 0 ? 'off' : 'offer'
}

/** Stores `age` in the conversation's entry; returns the composer's new state, or null without an entry. */
export async function setBurnAge(chatid: string, chataction: string, age: number, enabled: boolean): Promise<BurnState | null> {
  const [entry] = await GetCurrentReply(chatid, chataction)
  if (!entry) return null
  await ReplyService.editData(Number(entry.id), { age })
  return { age, placeholder: burnPlaceholder(age, enabled) }
}
