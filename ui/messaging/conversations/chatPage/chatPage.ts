// Loading, reading and live updates of the conversation the chat page shows.
import {
  databaseOpened,
  DepartmentMemberService,
  GroupService,
  MemberService,
  MessageService,
  OfficialService,
  ReplyService,
  updateReply,
  UserService,
  type Row,
} from '@/db'
import { siteinfo } from '@/shell/siteinfo'
import { store } from '@/shell/store'
import { me } from '../current'
import { deleteMessageId, getMsg } from '../modelParts'
import { claimUnread, updateUnRead, updateUnReads } from '../readState'
import { sendReceipts } from '../receipts'
import { GetCurrentReply, NO_MENTIONS, recountReplyBadge, setReplySymbols } from '../replys'
import { burnPlaceholder } from './burnOptions'
import type { ChatState } from './chatState'
import { GetMessageList, PAGE_SIZE } from './messagePage'

export type ScrollTarget = { to: 'end' } | { to: 'record'; id: number }

export interface ChatPageEnv {
  /** True while the chat page is the displayed route (views stay alive between visits). */
  displayed(): boolean
  scroll(target: ScrollTarget): void
}

export interface MessageListUpdate {
  id?: number | string
  chatid: number | string
  reset?: number
}

// Records of a burst shown per task.
const LIVE_BATCH = 25
// The list's length at the bottom of a long conversation: trimmed to LIVE_KEEP past LIVE_LIMIT.
const LIVE_LIMIT = 200
const LIVE_KEEP = 100

const isGroup = (state: ChatState) => state.chataction === '3' || state.chataction === '4'
const isSystem = (state: ChatState) => state.chataction === '2'

/** A record I received and have not read yet. */
export function receivedUnread(record: Row, state: ChatState, uid: number): boolean {
  if (Number(record.unread) !== 1) return false
  if (isGroup(state)) return Number(record.extra) !== uid
  return Number(record.receiver) === uid && Number(record.sender) !== uid
}

async function organizationSubtitle(uid: number): Promise<string> {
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

/** Push frames are handled concurrently, so a record may be announced after newer ones: it goes where its time puts it. */
function placeByTime(list: Row[], record: Row): number {
  const time = Number(record.timestamp)
  let at = list.length
  while (at > 0 && Number(list[at - 1].timestamp) > time) at--
  return at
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
    } else if (state.chataction === '0') {
      reply = (await UserService.getTable({ id: this.peer }))[0] ?? null
    } else if (isGroup(state)) {
      reply = (await GroupService.getTable({ id: this.peer }))[0] ?? null
    } else if (state.chataction === '200') {
      reply = (await OfficialService.getTable({ id: this.peer }))[0] ?? null
    }
    if (state.chataction === '0') state.subtitle = await organizationSubtitle(this.peer)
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

  /** Opening a conversation: its entry, then the newest page, or the page around a record a search jumps to. */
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
    if (reset) {
      state.firstId = 0
      state.messageList = []
    }
    // Walking back ends at the last page the conversation had when it was counted.
    if (older && (state.firstId === 0 || state.pageSize.page >= state.status - 1)) return
    const before = state.messageList[0]
    const page = await GetMessageList(this.peer, state.chataction, uid, state.firstId, showId)
    if (page.data.length === 0) return
    state.firstId = page.minId
    state.status = page.page.countPage
    state.pageSize.page = older ? state.pageSize.page + 1 : 0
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
    } else if (state.chatBottom || reset || !before) {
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

  private async applyBatch(batch: MessageListUpdate[]): Promise<void> {
    const { state } = this
    const found = await Promise.all(batch.map((update) => getMsg(update.id as number | string)))
    const list = [...state.messageList]
    const changed = new Map<number, Row>()
    let toEnd = false
    batch.forEach((update, i) => {
      const stored = found[i]
      if (!stored) {
        toEnd = true
        return
      }
      const record: Row = { ...stored }
      const at = list.findIndex((r) => r.id === record.id)
      if (at >= 0 && update.reset === 1) list.splice(at, 1)
      if (at >= 0 && update.reset !== 1) list[at] = record
      else if (update.reset === 1) list.push(record)
      else list.splice(placeByTime(list, record), 0, record)
      changed.set(record.id as number, record)
      if ((state.chatBottom && update.reset !== 2) || update.reset === 1) toEnd = true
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
    const kept = list.slice(list.length - LIVE_KEEP)
    const dropped = list.length - LIVE_KEEP
    const olderPages = Math.max(0, state.status - 1 - state.pageSize.page)
    state.firstId = Math.min(...kept.map((r) => Number(r.id)))
    state.pageSize.page = 0
    state.status = 1 + Math.ceil(dropped / PAGE_SIZE) + olderPages
    return kept
  }

  private async readLive(records: Row[]): Promise<void> {
    const { state } = this
    const unread = records.filter((record) => Number(record.unread) === 1)
    if (unread.length === 0) return
    if (isSystem(state)) {
      await updateUnRead(unread.map((record) => Number(record.messageId)))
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
  }

  /** A burn-after-reading record ran out: it goes, and the entry previews the newest one left. */
  async onBurnExpired(localId: number): Promise<void> {
    const { state } = this
    await deleteMessageId(localId)
    state.messageList = state.messageList.filter((r) => r.id !== localId)
    const newest = state.messageList[state.messageList.length - 1]
    if (newest) await this.pointEntryAt(newest)
    await updateReply()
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
