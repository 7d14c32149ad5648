// Records exchanged with the service. Only the fields the client relies on are
// named; the service may send more.

export type Id = number

export interface Page {
  count?: number
  countPage?: number
  currentPage?: number
  size?: number
}

export interface ApiResponse<T = unknown> {
  code: number | string
  message?: string
  data: T
  token?: string
  timestamp?: number
  page?: Page
}

export interface UserRecord {
  id: Id
  name: string
  telephone: string
  motto?: string
  [field: string]: unknown
}

export interface GroupMember {
  id?: Id
  uid?: Id
  alias?: string
  [field: string]: unknown
}

export interface Robot {
  uuid: string
  name: string
  webhook?: string
  [field: string]: unknown
}

export interface Group {
  id: Id
  name: string
  memberList?: GroupMember[]
  robotList?: Robot[]
  [field: string]: unknown
}

export interface Emoticon {
  id: Id
  name?: string
  itemList?: unknown[]
  [field: string]: unknown
}

export interface MicroServerMenu {
  id: Id
  parentId?: Id | null
  name: string
  type?: number | string
  code?: string
  content?: string
  [field: string]: unknown
}

export interface MicroServer {
  id: Id
  name: string
  account?: string
  description?: string
  greet?: string
  webhook?: string
  website?: string
  menuList?: MicroServerMenu[]
  [field: string]: unknown
}

// Snapshot lists carry whatever user fields the service has for each entry.
export interface SnapshotUser {
  id: Id
  name?: string
  [field: string]: unknown
}

export interface AccountSnapshot {
  friendList?: SnapshotUser[]
  bothList?: SnapshotUser[]
  contactList?: SnapshotUser[]
  groupList?: Group[]
  emoticonList?: Emoticon[]
  microServerList?: MicroServer[]
  organization?: Record<string, unknown> | null
  silentNotificationList?: { targetId: Id; type: number }[]
  momentBlackedList?: Id[]
  momentIgnoredList?: Id[]
  [field: string]: unknown
}

// A push message as the service lists it (offline lookup).
export interface PushRecord {
  id: string | number
  action: string
  content?: string
  sender?: string | number
  receiver?: string | number
  extra?: string
  title?: string
  format?: number
  timestamp?: number
  [field: string]: unknown
}

export interface UploadSignature {
  host: string
  parameters: Record<string, string>
}

export const isOk = (res: Pick<ApiResponse, 'code'>): boolean => res.code === 200

// Moment and comment calls also answer the code as text.
export const isOkLoose = (res: Pick<ApiResponse, 'code'>): boolean => res.code === 200 || res.code === '200'
