// Read receipts sent to the service. Fire-and-forget: the local read state is already written.
import type { Row } from '@/db'
import { readGroupMessages, readMessages } from '@/net/api/messages'
import { Action, chatType } from './modelParts'

/** Group receipts: author user id → the server ids of that author's records. */
export function groupByAuthor(records: readonly Row[]): Record<string, number[]> {
  const content: Record<string, number[]> = {}
  for (const record of records) {
    const author = String(record.extra)
    ;(content[author] ??= []).push(Number(record.messageId))
  }
  return content
}

function ignore(request: Promise<unknown>): void {
  request.catch(() => undefined)
}

/** Receipts for records that became read: one-to-one by id list, groups by author; none for other kinds. */
export function sendReceipts(peer: number, action: string | number, records: readonly Row[]): void {
  const withIds = records.filter((r) => r.messageId !== undefined && r.messageId !== null && Number(r.messageId) > 0)
  if (withIds.length === 0) return
  const type = chatType({ action: String(action) })
  if (type === 'group') ignore(readGroupMessages(peer, groupByAuthor(withIds)))
  else if (String(action) === Action.chat)
    ignore(
      readMessages(
        peer,
        withIds.map((r) => Number(r.messageId)),
      ),
    )
}
