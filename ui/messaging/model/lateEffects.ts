// Effects that can arrive before the record they name is stored under its service id:
// a recall racing its original, a receipt racing the answer to my send. They are held
// and applied once a record with that id is stored or confirmed.
import { MessageService } from '@/db'
import { currentViewer } from './session'
import { storeServerId, updateRecall } from './records'

/**
 * Recalls are kept in local storage: the recall event is acknowledged once held, and
 * its original may only be stored after a reload. Windows of one user share them.
 */
const recallsKey = () => `lumo-held-recalls:${currentViewer().id}`

function readRecalls(): Record<string, string> {
  try {
    const held = JSON.parse(localStorage.getItem(recallsKey()) ?? '{}') as unknown
    return held && typeof held === 'object' ? (held as Record<string, string>) : {}
  } catch {
    return {}
  }
}

function writeRecalls(held: Record<string, string>): void {
  if (Object.keys(held).length === 0) localStorage.removeItem(recallsKey())
  else localStorage.setItem(recallsKey(), JSON.stringify(held))
}

export function holdRecall(messageId: number, action: string): void {
  writeRecalls({ ...readRecalls(), [messageId]: action })
}

/** The held recall of this id, removed; whoever takes it applies it, exactly once. */
export function takeRecall(messageId: number): string | undefined {
  const held = readRecalls()
  const action = held[messageId]
  if (action === undefined) return undefined
  delete held[messageId]
  writeRecalls(held)
  return action
}

export type ReceiptKind = 'peer' | 'group'

/** Applies one receipt of a kind to records stored under these ids. */
export type ReceiptApplier = (messageIds: number[], time: number) => Promise<unknown>

interface HeldReceipt {
  time: number
  /** One per receipt of this kind for the id: group receipts come from different members. */
  appliers: ReceiptApplier[]
}

// In memory: my record still waits for the send's answer in this page.
const receipts: Record<ReceiptKind, Map<number, HeldReceipt>> = { peer: new Map(), group: new Map() }

function takeReceipt(kind: ReceiptKind, messageId: number): HeldReceipt | undefined {
  const held = receipts[kind].get(messageId)
  receipts[kind].delete(messageId)
  return held
}

async function applyReceipt(messageId: number, held: HeldReceipt): Promise<void> {
  for (const apply of held.appliers) await apply([messageId], held.time)
}

/**
 * Applies receipts for these ids: at once to records already stored under them, and
 * later, through `applyLateEffects`, to those not yet known by that id. Each receipt
 * is applied once, whichever comes first.
 */
export async function receiptsArrived(
  kind: ReceiptKind,
  messageIds: readonly number[],
  time: number,
  apply: ReceiptApplier,
): Promise<void> {
  for (const id of messageIds) {
    const held = receipts[kind].get(id)
    receipts[kind].set(id, { time: held?.time ?? time, appliers: [...(held?.appliers ?? []), apply] })
  }
  const stored = await MessageService.getTable({ messageId: { in: [...messageIds] } })
  for (const id of new Set(stored.map((row) => Number(row.messageId)))) {
    const held = takeReceipt(kind, id)
    if (held) await applyReceipt(id, held)
  }
}

/** A record was just stored or confirmed under `messageId`: what waited for it is applied now. */
export async function applyLateEffects(messageId: number): Promise<boolean> {
  let applied = false
  const recall = takeRecall(messageId)
  if (recall) {
    await updateRecall(messageId, recall)
    applied = true
  }
  for (const kind of ['peer', 'group'] as const) {
    const held = takeReceipt(kind, messageId)
    if (held) {
      await applyReceipt(messageId, held)
      applied = true
    }
  }
  return applied
}

/** The service confirmed an own message: its id and time replace the local ones, then what waited for that id applies. */
export async function updateMessageId(serverId: number | string, localId: number, time: number, loading = 0, fail = 0): Promise<void> {
  await storeServerId(serverId, localId, time, loading, fail)
  await applyLateEffects(Number(serverId))
}
