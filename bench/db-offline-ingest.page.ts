// Runs inside headless Chromium: stores an offline list message by message
// through the query layer (the database work of handling one message: store it,
// create or move its conversation entry), then the same list as one run through
// the query layer, then the same end state with one raw batched IndexedDB
// transaction, and checks that the three databases hold the same rows.
import { closeDatabase, database, initUserStore } from '@/db/connection'
import { MessageService, ReplyService } from '@/db/services'
import type { Row } from '@/db/validate'

const ME = 1

interface OfflineRecord {
  id: number
  action: string
  sender: string
  receiver: string
  extra: string
  title: string
  format: string
  content: string
  timestamp: number
}

/** `count` messages spread round-robin over `conversations` peers, half of them groups. */
function offlineList(count: number, conversations: number): OfflineRecord[] {
  return Array.from({ length: count }, (_, i) => {
    const peer = i % conversations
    const group = peer % 2 === 1
    return {
      id: 100_000 + i,
      action: group ? '3' : '0',
      sender: String(group ? 5000 + peer : 10 + peer),
      receiver: String(ME),
      extra: group ? String(20 + (i % 7)) : '',
      title: group ? JSON.stringify({ name: `member ${i % 7}` }) : '{}',
      format: '0',
      content: `offline message ${i} {微笑}`,
      timestamp: 1_700_000_000_000 + i * 1000,
    }
  })
}

function messageRow(t: OfflineRecord): Row {
  const group = t.action === '3'
  return {
    messageId: t.id,
    isLocal: 0,
    type: group ? 'group' : 'chat',
    action: t.action,
    callTime: '',
    name: group ? JSON.parse(t.title).name : `user ${t.sender}`,
    alias: '',
    quote: '',
    sender: Number(t.sender),
    receiver: Number(t.receiver),
    extra: t.extra === '' ? -1 : Number(t.extra),
    title: t.title,
    content: t.content,
    format: Number(t.format),
    unread: 1,
    loading: 1,
    fail: 0,
    readCount: 0,
    appendixId: -1,
    ageBegineTime: 0,
    age: 0,
    timestamp: t.timestamp,
    createtime: t.timestamp,
  }
}

function newEntry(row: Row): Row {
  return {
    sender: row.sender,
    receiver: ME,
    type: row.type,
    action: row.action,
    name: row.name,
    messageId: row.messageId,
    badge: 1,
    show: 0,
    top: 0,
    remove: 0,
    timestamp: row.timestamp,
    createtime: row.timestamp,
    updatetime: row.timestamp,
  }
}

/** The database work of one incoming message: store it, then create or move its conversation entry. */
async function storeOne(t: OfflineRecord): Promise<void> {
  const [stored] = await MessageService.insert([messageRow(t)])
  if (!stored) return
  const [entry] = await ReplyService.getTable({ type: stored.type as string, sender: stored.sender as number })
  if (!entry) {
    await ReplyService.insert([newEntry(stored)])
    return
  }
  await ReplyService.editData(entry.id as number, {
    messageId: stored.messageId,
    updatetime: stored.timestamp,
    badge: { '+': 1 },
  })
}

/** A run of messages stored with one insert, then each conversation entry written once. */
async function storeRun(list: OfflineRecord[]): Promise<void> {
  const stored = await MessageService.insert(list.map(messageRow))
  const byConversation = new Map<string, Row[]>()
  for (const row of stored) {
    const key = `${row.type}/${row.sender}`
    byConversation.set(key, [...(byConversation.get(key) ?? []), row])
  }
  const created: Row[] = []
  for (const rows of byConversation.values()) {
    const first = rows[0]
    const last = rows[rows.length - 1]
    const [entry] = await ReplyService.getTable({ type: first.type as string, sender: first.sender as number })
    if (!entry) {
      created.push({ ...newEntry(first), messageId: last.messageId, updatetime: last.timestamp, badge: rows.length })
      continue
    }
    await ReplyService.editData(entry.id as number, {
      messageId: last.messageId,
      updatetime: last.timestamp,
      badge: { '+': rows.length },
    })
  }
  await ReplyService.insert(created)
}

/** The end state computed in memory, written with one transaction. */
async function writeBatched(list: OfflineRecord[]): Promise<void> {
  const messages = list.map(messageRow)
  const entries = new Map<string, Row>()
  for (const row of messages) {
    const key = `${row.type}/${row.sender}`
    const entry = entries.get(key)
    if (!entry) entries.set(key, newEntry(row))
    else Object.assign(entry, { messageId: row.messageId, updatetime: row.timestamp, badge: (entry.badge as number) + 1 })
  }
  const idb = database().backendDB()
  await new Promise<void>((resolve, reject) => {
    const tx = idb.transaction(['Messages', 'Replys'], 'readwrite')
    const messageStore = tx.objectStore('Messages')
    for (const row of messages) messageStore.put(row)
    const replyStore = tx.objectStore('Replys')
    for (const entry of entries.values()) replyStore.put(entry)
    tx.oncomplete = () => resolve()
    tx.onerror = () => reject(tx.error)
    tx.onabort = () => reject(tx.error)
  })
}

async function endState(): Promise<string> {
  const messages = await MessageService.getTable()
  const replys = await ReplyService.getTable()
  return JSON.stringify({ messages, replys })
}

async function fresh(userId: number): Promise<void> {
  await closeDatabase()
  await new Promise<void>((resolve, reject) => {
    const request = indexedDB.deleteDatabase(`zunoWeb_${userId}`)
    request.onsuccess = () => resolve()
    request.onerror = () => reject(request.error)
  })
  await initUserStore(userId)
}

export interface IngestResult {
  messages: number
  conversations: number
  sequentialMs: number
  runMs: number
  batchedMs: number
  pageQueryMs: number
  sameEndState: boolean
}

export async function run(count = 5000, conversations = 50): Promise<IngestResult> {
  const list = offlineList(count, conversations)

  await fresh(ME)
  const started = performance.now()
  for (const record of list) await storeOne(record)
  const sequentialMs = performance.now() - started
  // One page of one conversation over the full table.
  const pageStarted = performance.now()
  const page = await MessageService.getMessagePageData(
    [{ type: 'chat' }, [{ sender: ME, receiver: 10 }, { or: { sender: 10, receiver: ME } }]],
    0,
    20,
  )
  const pageQueryMs = performance.now() - pageStarted
  if (page.data.length !== 20 || page.page.count !== count / conversations) throw new Error('conversation page is wrong')
  const sequential = await endState()

  await fresh(ME + 1)
  const runStarted = performance.now()
  await storeRun(list)
  const runMs = performance.now() - runStarted
  const run = await endState()

  await fresh(ME + 2)
  const batchStarted = performance.now()
  await writeBatched(list)
  const batchedMs = performance.now() - batchStarted
  const batched = await endState()
  await closeDatabase()

  return {
    messages: count,
    conversations,
    sequentialMs,
    runMs,
    batchedMs,
    pageQueryMs,
    sameEndState: sequential === run && sequential === batched,
  }
}
