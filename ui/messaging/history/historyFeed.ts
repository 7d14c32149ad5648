// The server history of one conversation, read page by page backwards from the newest.
import { historyGroup, historyP2p } from '@/net/api/messages'
import type { ApiResponse } from '@/net/types'
import type { HistoryItem } from './historyItem'

export const HISTORY_PAGE = 20

export interface HistoryState {
  items: HistoryItem[]
  /** `id` of the last item shown; empty before the first page. */
  fromId: string
  /** A request is out (or failed: the panel then stays as it was while loading). */
  loading: boolean
  /** The last answer held fewer than a full page. */
  finished: boolean
}

export function initialHistoryState(): HistoryState {
  return { items: [], fromId: '', loading: false, finished: false }
}

export type HistoryKind = 'chat' | 'group'

type Lookup = (id: number, fromId: string) => Promise<ApiResponse<HistoryItem[]>>

const LOOKUPS: Record<HistoryKind, Lookup> = {
  chat: historyP2p,
  group: historyGroup,
}

export class HistoryFeed {
  /** Bumped by every reset, so that an answer to an earlier opening is dropped. */
  private opening = 0

  constructor(
    readonly state: HistoryState,
    private readonly kind: HistoryKind,
    private readonly id: number,
  ) {}

  /** Starts over: an empty list and no cursor, then the newest page. */
  reset(): Promise<void> {
    this.opening++
    Object.assign(this.state, initialHistoryState())
    return this.load()
  }

  /** The next older page, unless one is being read or the end was reached. */
  more(): Promise<void> {
    const { state } = this
    if (state.loading || state.finished || state.items.length === 0) return Promise.resolve()
    state.fromId = String(state.items[state.items.length - 1].id)
    return this.load()
  }

  private async load(): Promise<void> {
    const { state } = this
    state.loading = true
    const opening = this.opening
    const answer = await LOOKUPS[this.kind](this.id, state.fromId)
    if (opening !== this.opening) return
    const count = Number(answer.page?.count)
    if (count < HISTORY_PAGE) state.finished = true
    if (Number(answer.code) === 200 && count > 0) state.items = [...state.items, ...(answer.data ?? [])]
    state.loading = false
  }
}
