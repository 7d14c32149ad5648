// Loading, reading and live updates of the conversation the chat page shows.
import {
  databaseOpened,
  DepartmentMemberService,
  GroupService,
  matcher,
  MemberService,
  MessageService,
  OfficialService,
  OrganizationService,
  ReplyService,
  updateReply,
  UserService,
  type Row,
} from '@/db'
import type { MessageListUpdate } from '@/shell/bus'
import { siteinfo } from '@/shell/siteinfo'
import { store } from '@/shell/store'
import { me } from '../current'
import { Action, deleteMessageId, isGroupAction } from '../modelParts'
import { claimUnread, updateUnRead, updateUnReads } from '../readState'
import { sendReceipts } from '../receipts'
import { GetCurrentReply, NO_MENTIONS, recountReplyBadge, setReplySymbols } from '../replys'
import { burnPlaceholder } from './burnOptions'
import type { ChatState } from './chatState'
import { conversationWhere, cursorOf, GetMessageList, PAGE_SIZE } from './messagePage'

export type ScrollTarget = { to: 'end' } | { to: 'record'; id: number }

export interface ChatPageEnv {
  /** True while the chat page is the displayed route (views stay alive between visits). */
  displayed(): boolean
  scroll(target: ScrollTarget): void
}

export type { MessageListUpdate }

// Records of a burst shown per task.
const LIVE_BATCH = 25
// The list's length at the bottom of a long conversation: trimmed to LIVE_KEEP past LIVE_LIMIT.
const LIVE_LIMIT = 200
const LIVE_KEEP = 100

const isGroup = (state: ChatState) => isGroupAction(state.chataction)
const isSystem = (state: ChatState) => state.chataction === Action.system

/** A record I received and have not read yet. */
export function receivedUnread(record: Row, state: ChatState, uid: number): boolean {
  if (Number(record.unread) !== 1) return false
  if (isGroup(state)) return Number(record.extra) !== uid
  return Number(record.receiver) === uid && Number(record.sender) !== uid
}

async function organizationSubtitle(uid: number): Promise<string> {
  const [organization] = await OrganizationService.getTable()
  if (!organization) return ''
  const [member] = await DepartmentMemberService.getTable({ uid })
  if (!member) return ''
  return `${member.organizationName ?? ''}-${member.departName ?? ''}-${member.title ?? ''}`
}

async function rebuildMemberAlias(groupId: number): Promise<void> {
  const members = await MemberService.getMemebers({ groupId })
  const alias: Record<string, unknown> = {}
  for (const m of members) if (m.alias) alias[String(m.uid)] = m.alias
  store.commit('user/SET_MEMBERALIAS', alias)
}

/** Display order: time, then service id (ties in one millisecond), then local id. */
export function displayOrder(a: Row, b: Row): number {
  return Number(a.timestamp) - Number(b.timestamp) || Number(a.messageId) - Number(b.messageId) || Number(a.id) - Number(b.id)
}

/** The service may deliver a burst out of time order, so a record may be announced after newer ones: it goes where its order puts it. */
function placeInOrder(list: Row[], record: Row): number {
  let at = list.length
  while (at > 0 && displayOrder(list[at - 1], record) > 0) at--
  return at
}

/** My own record, still being sent from this window. */
function ownSending(record: Row, state: ChatState, uid: number): boolean {
  const author = isGroup(state) ? record.extra : record.sender
  return Number(author) === uid && Number(record.loading) === 1 && Number(record.fail) !== 1
}

export class ChatPage {
  constructor(
    readonly state: ChatState,
    private readonly env: ChatPageEnv,
  ) {}

  private get peer(): number {
    return Number(this.state.chatid)
  }

  /** `updateCurrentReply`: the entry (or the peer's row), title, subtitle, burn time and member aliases. */
  async updateCurrentReply(): Promise<void> {
    const { state } = this
    const [entry] = await GetCurrentReply(this.peer, state.chataction)
    let reply: Row | null = entry ?? null
    if (entry) {
      state.age = Number(entry.age) || 0
      state.placeholder = burnPlaceholder(state.age, siteinfo.burn_down)
    } else if (state.chataction === Action.chat) {
      reply = (await UserService.getTable({ id: this.peer }))[0] ?? null
    } else if (isGroup(state)) {
      reply = (await GroupService.getTable({ id: this.peer }))[0] ?? null
    } else if (state.chataction === Action.official) {
      reply = (await OfficialService.getTable({ id: this.peer }))[0] ?? null
    }
    if (state.chataction === Action.chat) state.subtitle = await organizationSubtitle(this.peer)
    if (isGroup(state)) await rebuildMemberAlias(this.peer)
    state.reply = reply
    state.title = isSystem(state) ? '系统通知' : String(reply?.alias || reply?.name || '')
  }

  /** Page loads run one after another; live updates wait for the one in flight. */
  private pageLoad: Promise<void> = Promise.resolve()

  private serialized(work: () => Promise<void>): Promise<void> {
    const run = this.pageLoad.then(work)
    this.pageLoad = run.catch(() => undefined)
    return run
  }

  /** Records of this conversation: kind and peer, never the peer id alone (a group may share a user's id). */
  private belongsHere(): (record: Row) => boolean {
    return matcher(conversationWhere(this.peer, this.state.chataction, me()))
  }

  /**
   * Opening a conversation: its entry, then the newest page, or the page around a record a search
   * jumps to. A page restored by a reload opens before the window's database: it waits for it.
   */
  open(): Promise<void> {
    return this.serialized(async () => {
      await databaseOpened()
      await this.updateCurrentReply()
      const jump = store.state.user.showId
      // Taken once: a jump never carries over to the next conversation opened.
      if (jump !== '') store.commit('user/SET_SHOWID', '')
      await this.loadPageNow(true, jump === '' ? undefined : Number(jump))
    })
  }

  /** Loads the next older page (or the newest with `reset`) and reads what it shows. */
  loadPage(reset = false, showId?: number): Promise<void> {
    return this.serialized(() => this.loadPageNow(reset, showId))
  }

  private async loadPageNow(reset: boolean, showId?: number): Promise<void> {
    const { state } = this
    const uid = me()
    const older = !reset && showId === undefined && state.messageList.length > 0
    if (older && state.complete) return
    if (reset || showId !== undefined) {
      state.messageList = []
      state.complete = false
    }
    // Pages follow the display order from the oldest record shown, so each record comes once.
    const before = older ? state.messageList[0] : undefined
    const page = await GetMessageList(this.peer, state.chataction, uid, before && cursorOf(before), showId)
    if (showId === undefined) state.complete = page.data.length < PAGE_SIZE
    if (page.data.length === 0) return
    const collected: Row[] = []
    const now = Date.now()
    const list = [...state.messageList]
    for (const record of page.data) {
      if (receivedUnread(record, state, uid)) {
        collected.push(record)
        record.unread = 0
        record.ageBegineTime = now
      }
      list.unshift(record)
    }
    state.messageList = list
    if (showId !== undefined) {
      this.env.scroll({ to: 'record', id: showId })
      store.commit('user/SET_SHOWID', '')
    } else if (state.chatBottom || !before) {
      this.env.scroll({ to: 'end' })
    } else {
      this.env.scroll({ to: 'record', id: Number(before.id) })
    }
    if (!isSystem(state)) sendReceipts(this.peer, state.chataction, await claimUnread(collected, now))
    await this.afterReading(collected, now)
  }

  private async afterReading(collected: Row[], now: number): Promise<void> {
    const { state } = this
    const [entry] = await GetCurrentReply(this.peer, state.chataction)
    if (entry && entry.symbols !== NO_MENTIONS) await setReplySymbols(entry.id)
    await updateUnReads(collected, now)
    // The list reload below recounts the totals.
    if (entry && collected.length) await recountReplyBadge(entry.id, this.peer, state.chataction)
    await Promise.all([this.updateCurrentReply(), updateReply()])
  }

  private pending: MessageListUpdate[] = []
  private flushing: Promise<void> | null = null

  /**
   * "updateMessageList" for this conversation: reload, or insert or replace one record and read it at
   * once. Updates that arrive together (a burst of pushes) are applied as one batch: one list change,
   * one read mark and one receipt, so the page stays responsive however many arrive.
   */
  onMessageListUpdate(update: MessageListUpdate): Promise<void> {
    if (String(update.chatid) !== this.state.chatid) return Promise.resolve()
    if (update.id === undefined || update.id === null) return this.loadPage(true)
    this.pending.push(update)
    // Runs after a page load in flight, so a record announced while its page loads is shown and
    // receipted once.
    this.flushing ??= this.serialized(() => this.flushPending())
    return this.flushing
  }

  private async flushPending(): Promise<void> {
    try {
      for (;;) {
        // Bounded batches with a pause between them: each one renders its records in one task.
        const batch = this.pending.splice(0, LIVE_BATCH)
        if (batch.length === 0) break
        await this.applyBatch(batch)
        if (this.pending.length > 0) await new Promise((resume) => setTimeout(resume, 0))
      }
    } finally {
      this.flushing = null
    }
  }

  /**
   * The records the updates name, read at once; null for an update when nothing is stored under its
   * id. Most updates name a local id. A replacement (reset 2) may name a service id instead (a recall
   * or a receipt), and a record's local id may equal another record's service id: it takes every
   * record of this conversation it may name, and refreshing the other one in place changes nothing.
   */
  private async announced(batch: MessageListUpdate[], belongs: (record: Row) => boolean): Promise<(Row[] | null)[]> {
    const keys = [...new Set(batch.map((update) => Number(update.id)))]
    const rows = await MessageService.getTable({ id: { in: keys }, or: { messageId: { in: keys } } })
    const here = await Promise.all(rows.filter(belongs).map((record) => this.withPreview(record)))
    return batch.map((update) => {
      const key = Number(update.id)
      if (!rows.some((record) => record.id === key || Number(record.messageId) === key)) return null
      return here.filter((record) => record.id === key || (update.reset === 2 && Number(record.messageId) === key))
    })
  }

  /** With its local preview: my own picture shows from it until the upload is confirmed. */
  private async withPreview(record: Row): Promise<Row> {
    if (Number(record.loading) !== 1) return record
    const [joined] = await MessageService.getListWithMsg({ id: record.id as number })
    return joined ?? record
  }

  private async applyBatch(batch: MessageListUpdate[]): Promise<void> {
    const { state } = this
    const uid = me()
    const found = await this.announced(batch, this.belongsHere())
    const list = [...state.messageList]
    const changed = new Map<number, Row>()
    let toEnd = false
    batch.forEach((update, i) => {
      const named = found[i]
      if (named === null) toEnd = true
      for (const stored of named ?? []) {
        const record: Row = { ...stored }
        const at = list.findIndex((r) => r.id === record.id)
        if (at >= 0 && update.reset === 1) list.splice(at, 1)
        if (at >= 0 && update.reset !== 1) list[at] = record
        else if (update.reset === 1) list.push(record)
        else {
          const place = placeInOrder(list, record)
          // Before the oldest record listed while older ones are not, or before the opening page has
          // come (a burst announced as another conversation opens): that page or paging back brings it.
          if (place === 0 && !state.complete) continue
          list.splice(place, 0, record)
          if (ownSending(record, state, uid)) toEnd = true
        }
        changed.set(record.id as number, record)
        if ((state.chatBottom && update.reset !== 2) || update.reset === 1) toEnd = true
      }
    })
    state.messageList = state.chatBottom ? this.trimmed(list) : list
    if (toEnd) this.env.scroll({ to: 'end' })
    await this.readLive([...changed.values()])
  }

  /**
   * Read at the bottom, a long conversation keeps only its newest records in the list, so each
   * arrival renders a list of bounded length; the dropped ones come back page by page when the
   * reader scrolls up.
   */
  private trimmed(list: Row[]): Row[] {
    const { state } = this
    if (list.length <= LIVE_LIMIT) return list
    state.complete = false
    return list.slice(list.length - LIVE_KEEP)
  }

  private async readLive(records: Row[]): Promise<void> {
    const { state } = this
    const unread = records.filter((record) => Number(record.unread) === 1)
    if (unread.length === 0) return
    if (isSystem(state)) {
      await updateUnRead(unread.map((record) => Number(record.messageId)))
      await this.recountEntry()
      return
    }
    if (!this.env.displayed()) return
    const uid = me()
    const hasId = (record: Row) => record.messageId !== undefined && record.messageId !== null && Number(record.messageId) > 0
    const read = unread.filter((record) => hasId(record) && receivedUnread(record, state, uid))
    if (read.length === 0) return
    const now = Date.now()
    const claimed = await claimUnread(read, now)
    const ids = new Set(read.map((record) => record.id))
    this.state.messageList = this.state.messageList.map((r) => (ids.has(r.id) ? { ...r, unread: 0, ageBegineTime: now } : r))
    sendReceipts(this.peer, state.chataction, claimed)
    await this.recountEntry()
  }

  /** The entry's badge, the menu's totals and the page's notice follow what was read or deleted here. */
  private async recountEntry(): Promise<void> {
    const { state } = this
    const [entry] = await GetCurrentReply(this.peer, state.chataction)
    if (!entry) return
    await recountReplyBadge(entry.id, this.peer, state.chataction)
    await updateReply()
    const [fresh] = await GetCurrentReply(this.peer, state.chataction)
    if (fresh) state.reply = fresh
  }

  /**
   * A burn-after-reading record ran out: it goes, and the entry previews the newest record the
   * conversation still stores (the list may hold only the newest ones) with its badge recounted.
   */
  async onBurnExpired(localId: number): Promise<void> {
    const { state } = this
    await deleteMessageId(localId)
    state.messageList = state.messageList.filter((r) => r.id !== localId)
    const [newest] = (await GetMessageList(this.peer, state.chataction, me())).data
    if (newest) await this.pointEntryAt(newest)
    await this.recountEntry()
  }

  /** A local delete from the message menu: the entry previews the record before it, when there is one. */
  async removeLocal(localId: number): Promise<void> {
    const { state } = this
    const at = state.messageList.findIndex((r) => r.id === localId)
    const before = at > 0 ? state.messageList[at - 1] : undefined
    await deleteMessageId(localId)
    state.messageList = state.messageList.filter((r) => r.id !== localId)
    if (before) await this.pointEntryAt(before)
    await updateReply()
  }

  private async pointEntryAt(record: Row): Promise<void> {
    const [entry] = await GetCurrentReply(this.peer, this.state.chataction)
    if (entry) await ReplyService.editData(entry.id, { messageId: Number(record.messageId) })
  }

  /** Deletes every local system record and reloads. */
  async clearSystemMessages(): Promise<void> {
    await MessageService.delDataByIds({ type: 'system' })
    await this.loadPage(true)
  }
}
