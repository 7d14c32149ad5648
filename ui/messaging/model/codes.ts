// The protocol's vocabulary: action codes (decimal texts) and content formats (numbers).
// It imports nothing, so every layer may use it.

export const Action = {
  chat: '0',
  system: '2',
  group: '3',
  robot: '4',
  peerRead: '100',
  recall: '101',
  friendAccepted: '106',
  typing: '108',
  ownChatCopy: '109',
  official: '200',
  groupJoined: '300',
  groupLeft: '301',
  memberLeft: '302',
  groupDissolved: '303',
  groupRenamed: '304',
  ownerChanged: '307',
  groupRecall: '310',
  membersInvited: '311',
  ownGroupCopy: '320',
  groupRead: '321',
  voiceCall: '900',
  videoCall: '901',
  callHungUp: '905',
  accountDisabled: '998',
  signedInElsewhere: '999',
} as const

export const Format = {
  text: 0,
  image: 1,
  voice: 2,
  video: 3,
  file: 4,
  location: 5,
  link: 6,
  articles: 7,
  userCard: 14,
  sticker: 15,
  officialCard: 18,
} as const

/** The chat-message actions: stored by the incoming pipeline and counted in conversations. */
export const CHAT_ACTIONS: readonly string[] = [Action.chat, Action.system, Action.group, Action.robot]

/** The organization changed ("400"–"406"): the directory is rebuilt from fresh account data. */
export const ORGANIZATION_ACTIONS: readonly string[] = ['400', '401', '402', '403', '404', '405', '406']

/** Actions that turn a record into a recall note: one-to-one, then group. */
export const RECALL_ACTIONS = [Action.recall, Action.groupRecall] as const

/** Notices the client writes itself; they render centred rather than as bubbles. */
export const NOTICE_ACTIONS: readonly string[] = [
  Action.friendAccepted,
  Action.groupJoined,
  Action.groupLeft,
  Action.memberLeft,
  Action.groupDissolved,
  Action.groupRenamed,
  Action.ownerChanged,
  Action.membersInvited,
]

/** Copies of my own messages sent from another device. */
export const OWN_COPY_ACTIONS: readonly string[] = [Action.ownChatCopy, Action.ownGroupCopy]

/** A group conversation: written by a member ("3") or by one of the group's robots ("4"). */
export const isGroupAction = (action: unknown): boolean => String(action) === Action.group || String(action) === Action.robot

export const isRecallAction = (action: unknown): boolean => (RECALL_ACTIONS as readonly string[]).includes(String(action))

export const isNoticeAction = (action: unknown): boolean => NOTICE_ACTIONS.includes(String(action))

/** The recall a conversation's action calls for: "310" in a group, "101" otherwise. */
export const recallActionFor = (conversationAction: string): (typeof RECALL_ACTIONS)[number] =>
  isGroupAction(conversationAction) ? Action.groupRecall : Action.recall

/** Call signalling and call records: every action from "900" on. */
export const isCallAction = (action: unknown): boolean => Number(action) >= 900

/** Group-call invitations are the call actions that never become call records. */
const GROUP_CALL_INVITES: readonly string[] = ['910', '911']

/** A chat entry that shows a call record. */
export const isCallRecordAction = (action: unknown): boolean => isCallAction(action) && !GROUP_CALL_INVITES.includes(String(Number(action)))
