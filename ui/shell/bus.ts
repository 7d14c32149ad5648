import mitt from 'mitt'

// In-page event bus. Writers store first, then announce which record changed.
export interface BrowserLayerEvent {
  open: boolean
}

/** A record of a conversation was stored or changed; without `id` the page reloads its newest page. */
export interface MessageListUpdate {
  /** Local id of the record, or the `messageId` for recalls and receipts. */
  id?: number
  /** The conversation's peer id. */
  chatid: number | string
  reset?: number
}

/** A stored message as the local database hands it out (the composer quotes, re-edits or resends it). */
export type StoredRecord = Record<string, unknown>

export interface MentionRequest {
  /** Action of the message whose author is mentioned ("4": a robot). */
  type: string
  data: { id: number; name: string; groupId: number }
}

/** What a title-bar search box publishes as the user types. */
export interface SearchText {
  queryValue: string
}

/**
 * Every event with its payload. Events that carry a record of a higher layer are added
 * beside that record's type (`declare module '@/shell/bus'`), so the bus imports nothing above it.
 */
export interface BusEvents {
  'browser-layer': BrowserLayerEvent | boolean
  'app-window-shown': void
  'notification-setting': boolean
  updateAlbum: void
  refreshEmotion: void
  updateMessageList: MessageListUpdate
  updateReply: { chatid: number | string; action?: string }
  /** The open chat page reloads around `showId` (a local id). */
  initeData: { chatid: string; showId: number }
  entering: { chatid: string }
  setAppBadge: number
  /** Start a one-to-one call with `userId`, or ("groupRtc") open the group call picker over chat group `userId`. */
  callRtcBus:
    { rtcType: 'voice' | 'video'; userId: number } | { rtcType: 'groupRtc'; type: 'groupRtcVoice' | 'groupRtcVideo'; userId: number }
  /** Open the group call picker over friends, with `userList` picked already. */
  reGroupRtcBus: { type: 'groupRtcVoice' | 'groupRtcVideo'; userList: number[] | null }
  /** A group call record was written: the record pages re-read. */
  refreshCallList: void
  symbolUser: { id: number; name: string; x: number; y: number }
  clickAt: MentionRequest
  composerFile: { chatid: string; file: File }
  citeMessage: StoredRecord
  reInput: StoredRecord
  handleReset: StoredRecord
  /** The address book changed (a friend added, removed or renamed); `id` names the user when one did. */
  RefreshBook: { id?: number }
  /** A user's profile changed. */
  refreshUser: { id: number }
  /** The top bar's search box on the contacts pages; empty when cleared. */
  searchBook: SearchText
  /** The organization tables were rebuilt; `id` is the organization, null when the user has none. */
  refreshOrg: { id: number | null }
  /** Text of the organization search box; '' once the box is empty. */
  searchOrganization: SearchText
  /** Text of the official-accounts search box; '' once the box is empty. */
  searchMicro: SearchText
  /** A group's members changed (or its owner, or a member's nickname). */
  refreshGroupMember: { id: number }
  /** A group's own fields changed, or I left it: the contact list re-reads its groups. */
  refreshGroupInfo: { id: number }
  /** A group's robots changed. */
  refreshRobot: { id: number }
}

export type BusEvent = keyof BusEvents

/** Events whose payload is a search box's text. */
export type SearchEvent = { [K in BusEvent]: BusEvents[K] extends SearchText ? K : never }[BusEvent]

export const bus = mitt<{ [K in BusEvent]: BusEvents[K] }>()
