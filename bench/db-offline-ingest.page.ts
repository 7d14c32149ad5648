// Runs inside headless Chromium: the real offline path (`getOfflines`, with the
// REST answers served from memory) over the message model and the conversation
// updater, once with runs of chat messages stored together and once message by
// message, plus the same messages written with one raw IndexedDB transaction as
// the baseline; checks that both real paths leave the same database.
import { database } from '@/db/connection'
import { closeDatabase, getOfflines, GroupService, initUserStore, MemberService, MessageService, registerBadgeTotals, registerOfflineMessageRun, ReplyService, UserService } from '@/db'
import type { Row } from '@/db'
import { registerConversationUpdates } from '@/messaging/conversations/conversationUpdater'
import { handleTabBarBadge } from '@/messaging/conversations/totals'
import { assembleMessage, installMessageModel, registerConversationUpdater } from '@/messaging/model'
import { store } from '@/shell/store'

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

const peerOf = (i: number, conversations: number) => i % conversations
const isGroup = (peer: number) => peer % 2 === 1
const userId = (peer: number) => 10 + peer
const groupId = (peer: number) => 5000 + peer

/** `count` messages spread round-robin over `conversations` peers, half of them groups, with a few duplicates. */
function offlineList(count: number, conversations: number): OfflineRecord[] {
  return Array.from({ length: count }, (_, i) => {
    // Every 100th message is a second delivery of the one before.
    const n = i % 100 === 99 ? i - 1 : i
    const peer = peerOf(n, conversations)
    const group = isGroup(peer)
    return {
      id: 1_000_000 + n,
      action: group ? '3' : '0',
      sender: String(group ? groupId(peer) : userId(peer)),
      receiver: String(ME),
      extra: group ? String(200 + (n % 7)) : '',
      title: group ? JSON.stringify({ name: `member ${n % 7}` }) : '',
      format: '0',
      content: `offline message ${n} {微笑}`,
      timestamp: 1_700_000_000_000 + n * 1000,
    }
  })
}

async function seedPeople(conversations: number): Promise<void> {
  const users: Row[] = []
  const groups: Row[] = []
  const members: Row[] = []
  for (let peer = 0; peer < conversations; peer++) {
    if (!isGroup(peer)) {
      users.push({ id: userId(peer), name: `user ${peer}`, disturb: 0, remove: 0 })
      continue
    }
    groups.push({ id: groupId(peer), uid: 200, name: `group ${peer}`, disturb: 0, remove: 0, state: 0 })
    for (let m = 0; m < 7; m++) members.push({ uid: 200 + m, groupId: groupId(peer), name: `member ${m}`, type: m === 0 ? 1 : 0, remove: 0 })
  }
  await UserService.insert(users)
  await GroupService.insert(groups)
  await MemberService.insert(members)
}

/** The REST answers of the offline lookup and its acknowledgement, from memory. */
function serveOffline(list: OfflineRecord[]): () => void {
  const realFetch = window.fetch
  window.fetch = async (input, init) => {
    const url = String(input instanceof Request ? input.url : input)
    if (url.includes('/message/lookup/offline')) return Response.json({ code: 200, data: list })
    if (url.includes('/message/receive/all')) return Response.json({ code: 200, data: null })
    return realFetch(input, init)
  }
  return () => {
    window.fetch = realFetch
  }
}

async function fresh(userId: number, conversations: number): Promise<void> {
  await closeDatabase()
  await new Promise<void>((resolve, reject) => {
    const request = indexedDB.deleteDatabase(`zunoWeb_${userId}`)
    request.onsuccess = () => resolve()
    request.onerror = () => reject(request.error)
  })
  store.commit('user/SET_USER', { id: userId, name: 'me', telephone: '' })
  await initUserStore(userId)
  await seedPeople(conversations)
}

async function endState(): Promise<string> {
  return JSON.stringify({ messages: await MessageService.getTable(), replys: await ReplyService.getTable() })
}

type Mode = 'runs' | 'alone' | 'model only'

/** One pass of the real offline path on a fresh database. */
async function ingest(mode: Mode, userId: number, list: OfflineRecord[], conversations: number): Promise<{ ms: number; state: string }> {
  await fresh(userId, conversations)
  const removals = [serveOffline(list), installMessageModel()]
  if (mode !== 'model only') removals.push(registerConversationUpdates(), registerBadgeTotals(handleTabBarBadge))
  else removals.push(registerConversationUpdater({ afterMessageStored: () => undefined }))
  if (mode === 'alone') registerOfflineMessageRun(() => undefined)()
  const started = performance.now()
  try {
    await getOfflines()
    return { ms: performance.now() - started, state: await endState() }
  } finally {
    removals.forEach((remove) => remove())
  }
}

/** The stored records computed up front, written with one raw transaction. */
async function writeBatched(userId: number, list: OfflineRecord[], conversations: number): Promise<number> {
  await fresh(userId, conversations)
  const seen = new Set<number>()
  const rows: Row[] = []
  for (const t of list) {
    if (seen.has(t.id)) continue
    seen.add(t.id)
    rows.push({ ...(await assembleMessage(t)) })
  }
  const idb = database().backendDB()
  const started = performance.now()
  await new Promise<void>((resolve, reject) => {
    const tx = idb.transaction(['Messages'], 'readwrite')
    const messageStore = tx.objectStore('Messages')
    for (const row of rows) messageStore.put(row)
    tx.oncomplete = () => resolve()
    tx.onerror = () => reject(tx.error)
    tx.onabort = () => reject(tx.error)
  })
  return performance.now() - started
}

export interface IngestResult {
  messages: number
  conversations: number
  runMs: number
  aloneMs: number | null
  modelOnlyMs: number
  batchedMs: number
  pageQueryMs: number
  sameEndState: boolean | null
}

export async function run(count = 5000, conversations = 50, compareAlone = true): Promise<IngestResult> {
  console.log = () => {}
  const list = offlineList(count, conversations)

  const modelOnly = await ingest('model only', ME, list, conversations)
  console.info(`  (message model only, runs: ${modelOnly.ms.toFixed(0)} ms)`)
  const runs = await ingest('runs', ME, list, conversations)
  // One page of one conversation over the full table.
  const pageStarted = performance.now()
  const page = await MessageService.getMessagePageData(
    [{ type: 'chat' }, [{ sender: ME, receiver: userId(0) }, { or: { sender: userId(0), receiver: ME } }]],
    0,
    20,
  )
  const pageQueryMs = performance.now() - pageStarted
  if (page.data.length === 0 || page.data.length > 20) throw new Error('conversation page is wrong')

  const alone = compareAlone ? await ingest('alone', ME, list, conversations) : null
  const batchedMs = await writeBatched(ME, list, conversations)
  await closeDatabase()

  return {
    messages: count,
    conversations,
    runMs: runs.ms,
    aloneMs: alone?.ms ?? null,
    modelOnlyMs: modelOnly.ms,
    batchedMs,
    pageQueryMs,
    sameEndState: alone ? runs.state === alone.state : null,
  }
}
