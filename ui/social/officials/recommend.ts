// "推荐给好友": the account's card, forwarded to the chosen chats and groups.
import type { Row } from '@/db'
import { forwardRecord } from '@/messaging/composer'
import type { PickedItem } from '@/messaging/composer'
import { currentViewer } from '@/messaging/model'

/** The card record forwarded: format 18, naming the account. */
export function accountCard(account: Row): Row {
  const id = Number(account.id)
  return { format: 18, content: JSON.stringify({ id, name: String(account.name ?? '') }), extra: id, unread: 1 }
}

export function recommendAccount(account: Row, targets: readonly PickedItem[]): Promise<number> {
  const viewer = currentViewer()
  return forwardRecord(accountCard(account), targets, { id: viewer.id, name: viewer.name })
}
