// The message as it arrives (push, offline list, REST history, or built by the
// client) and the normalised row of the `Messages` table.

/** A raw message: every field may arrive as text; the client adds its own flags. */
export interface RawMessage {
  id?: number | string
  action?: number | string
  sender?: number | string
  receiver?: number | string
  extra?: number | string | null
  format?: number | string
  content?: string
  title?: string | null
  timestamp?: number | string
  createTime?: number | string
  state?: number | string
  callTime?: string
  uuid?: string
  isLocal?: number
  unread?: number
  loading?: number
  fail?: number
  appendixId?: number
  age?: number
}

export type ChatType = 'chat' | 'group' | 'system' | 'official'

/** One row of `Messages`; `id` is set once stored. */
export interface MessageRecord {
  id?: number
  messageId: number
  isLocal: number
  uuid?: string
  appendixId: number
  type: ChatType
  action: string
  callTime: string
  name: string
  alias: string
  quote: string
  age: number
  ageBegineTime: number
  format: number
  sender: number
  receiver: number
  extra: number
  title: string
  content: string
  backMsg?: string
  backFormat?: number
  unread: number
  readCount: number
  loading: number
  fail: number
  timestamp: number
  createtime: number
  [field: string]: unknown
}

/** The parsed `title` of a message. */
export interface MessageTitle {
  name?: string
  at?: unknown[]
  robotAt?: unknown[]
  qt?: number | string
  age?: number
  [key: string]: unknown
}
