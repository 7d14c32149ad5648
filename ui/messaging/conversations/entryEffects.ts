// What friend, group and account events do to conversation entries. The handlers of
// those events (friends, groups, official accounts) store their notices and then call this.
import { ReplyService, updateReply, type Row } from '@/db'
import { bus } from '@/shell/bus'
import { me } from './current'
import { Action } from './modelParts'

/** The notice record an event handler stored for the entry (its server id and time). */
export interface StoredNotice {
  messageId: number
  timestamp: number
}

export interface EntryEvent {
  action: string
  /** The peer user (107), group (3xx) or official account (2xx). */
  target: number
  notice?: StoredNotice
  /** 304: the group's new name. */
  groupName?: string
}

interface Effect {
  type: 'chat' | 'group' | 'official'
  /** Applies only while the entry exists and is not removed. */
  liveOnly?: boolean
  changes?: (event: EntryEvent) => Row
  notice?: 'badge' | 'quiet'
  announce?: boolean
  reload?: boolean
}

const EFFECTS: Record<string, Effect> = {
  '107': { type: 'chat', changes: () => ({ remove: 1 }), announce: true },
  '301': { type: 'group', liveOnly: true, changes: () => ({ remove: 1 }), notice: 'badge' },
  '302': { type: 'group', notice: 'badge' },
  '304': { type: 'group', changes: (e) => (e.groupName === undefined ? {} : { name: e.groupName }), notice: 'badge' },
  '305': { type: 'group', notice: 'badge' },
  '307': { type: 'group', notice: 'badge' },
  '303': { type: 'group', changes: () => ({ remove: 1 }), notice: 'badge' },
  '311': { type: 'group', notice: 'quiet' },
  '308': { type: 'group', changes: () => ({ state: 1 }), announce: true },
  '309': { type: 'group', changes: () => ({ state: 0 }), announce: true },
  '312': { type: 'group', reload: true },
  '318': { type: 'group', announce: true },
  '202': { type: 'official', announce: true },
  '203': { type: 'official', announce: true },
  '204': { type: 'official', announce: true },
}

const ROUTE_ACTION = { chat: Action.chat, group: Action.group, official: Action.official } as const

export function hasEntryEffect(action: string): boolean {
  return action in EFFECTS
}

/** Applies the entry effect of one event; returns whether an entry changed. */
export async function applyEntryEffect(event: EntryEvent): Promise<boolean> {
  const effect = EFFECTS[event.action]
  if (!effect) return false
  const [entry] = await ReplyService.getTable({ receiver: me(), sender: event.target, type: effect.type })
  let changed = false
  if (entry && !(effect.liveOnly && Number(entry.remove) === 1)) {
    const changes: Row = { ...(effect.changes?.(event) ?? {}) }
    if (effect.notice && event.notice) {
      changes.messageId = event.notice.messageId
      changes.updatetime = event.notice.timestamp
    }
    // Group notices add to the badge directly; they are not unread records.
    if (effect.notice === 'badge') changes.badge = (Number(entry.badge) || 0) + 1
    if (Object.keys(changes).length) {
      await ReplyService.editData(entry.id as number, changes)
      changed = true
    }
  }
  if (effect.announce) bus.emit('updateReply', { chatid: event.target, action: ROUTE_ACTION[effect.type] })
  if (changed || effect.announce || effect.reload) await updateReply()
  return changed
}
