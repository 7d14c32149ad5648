import type { UserRecord } from '@/net/types'

// Rows owned by other modules (conversation list, friend requests, …) are kept
// as plain records here; their modules give them their shape.
export type Row = Record<string, unknown>

export interface UserState {
  isLogin: boolean
  user: UserRecord | null
  token: string | null
  replyList: Row[]
  applyFriend: Row[]
  friends: Row[]
  microServerList: Row[]
  routePath: Record<string, unknown>
  aliasMap: Record<string, string>
  memberAlias: Record<string, unknown>
  chatNumber: number
  bookNumber: number
  /** The busy flag of calls: true while a call rings or dials, 2 once a one-to-one call was accepted here. */
  onLine: boolean | 2
  callId: number | string
  rtcTime: string
  showId: string
  isEnter: boolean
}

export interface AppState {
  skin: string
  isSideCollapsed: boolean
  winType: string
  isWinMaximize: boolean
}

export interface RootState {
  user: UserState
  app: AppState
}

/** The payload arguments of a mutation: none, or the one it declares. */
export type PayloadArgs<M> = M extends (state: never, ...payload: infer P) => unknown ? P : never

/** A commit checked against the mutations it may name and their payloads. */
export type CommitOf<Mutations> = <K extends keyof Mutations & string>(type: K, ...payload: PayloadArgs<Mutations[K]>) => void

/** The mutations of a namespaced module, under their "module/NAME" names. */
export type Namespaced<Prefix extends string, Mutations> = {
  [K in keyof Mutations & string as `${Prefix}/${K}`]: Mutations[K]
}
