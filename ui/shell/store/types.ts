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
  onLine: boolean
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
