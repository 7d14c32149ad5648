// Push events that change groups: "300"–"319". `sender` is the group; the acting user is in `title`.
import { applyEntryEffect } from '@/messaging/conversations'
import { currentViewer } from '@/messaging/model'
import { updateReply } from '@/db'
import { getGroup } from '@/net/api/groups'
import { getUser } from '@/net/api/account'
import type { PushMessage } from '@/net/push/frame'
import { registerEventStep } from '@/push/handlers'
import { bus } from '@/shell/bus'
import { forgetGroup } from './actions'
import { attachToEntry, groupEntry, storeReceivedNotice } from './notices'
import {
  deleteMembers,
  fetchGroup,
  groupRow,
  memberRow,
  putMembers,
  replaceRobots,
  setGroupFields,
  setMemberAlias,
  setOwner,
  type NewMember,
} from './records'
import {
  actorOf,
  CREATED_TEXT,
  dissolvedText,
  invitedText,
  joinedText,
  leftText,
  noticeText,
  ownerText,
  removedText,
  renamedText,
  UNKNOWN_ACTOR,
} from './texts'

const groupOf = (message: PushMessage) => Number(message.sender)
const actorIdOf = (message: PushMessage) => Number(message.extra) || 0
/** My own change, made on another of my devices. */
const byMe = (message: PushMessage) => actorIdOf(message) === currentViewer().id

function membersChanged(id: number): void {
  bus.emit('refreshGroupMember', { id })
}

/** "300": I was added. The group is fetched first; one that cannot be fetched is dropped. */
async function onJoined(message: PushMessage): Promise<void> {
  const id = groupOf(message)
  if (!(await fetchGroup(id))) return
  let inviter = actorOf(message.title)
  if (inviter === UNKNOWN_ACTOR && actorIdOf(message)) {
    const answer = await getUser(actorIdOf(message))
    if (answer.code === 200 && answer.data?.name) inviter = String(answer.data.name)
  }
  // A group I created on another device starts as it did there.
  const unread = byMe(message) ? 0 : 1
  const text = byMe(message) ? CREATED_TEXT : joinedText(inviter)
  const notice = await storeReceivedNotice(message, text, actorIdOf(message), inviter, unread)
  await attachToEntry(id, message.action, notice, actorIdOf(message), unread)
  await updateReply()
  bus.emit('updateReply', { chatid: id })
  membersChanged(id)
  bus.emit('refreshGroupInfo', { id })
}

/** "301": I was removed. The conversation keeps its history, marked removed. */
async function onRemoved(message: PushMessage): Promise<void> {
  const id = groupOf(message)
  await setGroupFields(id, { remove: 1 })
  await deleteMembers(id, [currentViewer().id])
  const entry = await groupEntry(id)
  if (entry && Number(entry.remove) !== 1) {
    const actor = actorOf(message.title)
    const notice = await storeReceivedNotice(message, removedText(actor), actorIdOf(message), actor)
    await applyEntryEffect({ action: message.action, target: id, notice })
    bus.emit('updateReply', { chatid: id })
  }
  membersChanged(id)
  bus.emit('refreshGroupInfo', { id })
}

/** "302": a member left; `content` is the member. */
async function onMemberLeft(message: PushMessage): Promise<void> {
  const id = groupOf(message)
  const member = Number(message.content)
  // I left on another device: this one forgets the group as that one did.
  if (member === currentViewer().id) return forgetGroup(id)
  await deleteMembers(id, [member])
  if (await groupEntry(id)) {
    const actor = actorOf(message.title)
    const notice = await storeReceivedNotice({ ...message, extra: String(member) }, leftText(actor), member, actor)
    await applyEntryEffect({ action: message.action, target: id, notice })
  }
  membersChanged(id)
}

/** "303": the group was dissolved; its conversation stays, marked removed. */
async function onDissolved(message: PushMessage): Promise<void> {
  const id = groupOf(message)
  if (byMe(message)) return forgetGroup(id)
  await setGroupFields(id, { remove: 1 })
  if (await groupEntry(id)) {
    const actor = actorOf(message.title)
    const notice = await storeReceivedNotice(message, dissolvedText(actor), actorIdOf(message), actor)
    await applyEntryEffect({ action: message.action, target: id, notice })
    bus.emit('updateReply', { chatid: id })
  }
  bus.emit('refreshGroupInfo', { id })
}

/** "304": a new name; `content` is the name. */
async function onRenamed(message: PushMessage): Promise<void> {
  const id = groupOf(message)
  const name = message.content
  await setGroupFields(id, { name })
  if (await groupEntry(id)) {
    const actor = actorOf(message.title)
    const notice = await storeReceivedNotice(message, renamedText(actor, name), actorIdOf(message), actor)
    await applyEntryEffect({ action: message.action, target: id, notice, groupName: name })
    bus.emit('updateReply', { chatid: id })
  }
  bus.emit('refreshGroupInfo', { id })
}

/** "305": a new notice; `content` is its text. */
async function onNotice(message: PushMessage): Promise<void> {
  const id = groupOf(message)
  await setGroupFields(id, { notice: message.content })
  if (await groupEntry(id)) {
    const actor = actorOf(message.title)
    const notice = await storeReceivedNotice(message, noticeText(message.content), actorIdOf(message), actor)
    await applyEntryEffect({ action: message.action, target: id, notice })
    bus.emit('updateReply', { chatid: id })
  }
  bus.emit('refreshGroupInfo', { id })
}

/** "307": the group changed hands; `content` is the new owner. */
async function onOwnerChanged(message: PushMessage): Promise<void> {
  const id = groupOf(message)
  const owner = Number(message.content)
  await setOwner(id, owner)
  membersChanged(id)
  if (await groupEntry(id)) {
    const row = await memberRow(id, owner)
    const actor = actorOf(message.title)
    const notice = await storeReceivedNotice(message, ownerText(String(row?.name ?? '')), actorIdOf(message), actor)
    await applyEntryEffect({ action: message.action, target: id, notice })
    bus.emit('updateReply', { chatid: id })
  }
}

/** "308" / "309": everybody but the owner muted, or no longer. */
async function onMuteChanged(message: PushMessage): Promise<void> {
  const id = groupOf(message)
  await setGroupFields(id, { state: message.action === '308' ? 1 : 0 })
  await applyEntryEffect({ action: message.action, target: id })
  bus.emit('refreshGroupInfo', { id })
}

function invitees(content: string): NewMember[] {
  try {
    const parsed = JSON.parse(content) as unknown
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return []
    return Object.entries(parsed as Record<string, unknown>)
      .filter(([uid]) => Number(uid) > 0)
      .map(([uid, name]) => ({ uid: Number(uid), name: String(name ?? '') }))
  } catch {
    return []
  }
}

/** "311": members were invited; `content` maps their ids to names. */
async function onInvited(message: PushMessage): Promise<void> {
  const id = groupOf(message)
  const added = invitees(message.content)
  await putMembers(id, added)
  if (await groupEntry(id)) {
    const actor = actorOf(message.title)
    const text = invitedText(
      actor,
      added.map((m) => m.name),
    )
    const notice = await storeReceivedNotice(message, text, actorIdOf(message), actor)
    await applyEntryEffect({ action: message.action, target: id, notice })
  }
  membersChanged(id)
}

/** "312": members were removed; `content` lists their ids. */
async function onMembersRemoved(message: PushMessage): Promise<void> {
  const id = groupOf(message)
  const ids = message.content
    .split(',')
    .map(Number)
    .filter((uid) => uid > 0)
  await deleteMembers(id, ids)
  await applyEntryEffect({ action: message.action, target: id })
  membersChanged(id)
}

/** "318": a member's nickname; `content` is the member, `extra` the nickname. */
async function onNickname(message: PushMessage): Promise<void> {
  const id = groupOf(message)
  await setMemberAlias(id, Number(message.content), message.extra)
  await applyEntryEffect({ action: message.action, target: id })
  membersChanged(id)
}

/** "313"–"317", "319": the robots changed; the service's list replaces ours. */
async function onRobotsChanged(message: PushMessage): Promise<void> {
  const id = groupOf(message)
  const answer = await getGroup(id)
  if (answer.code !== 200 || !answer.data) return
  await replaceRobots(id, answer.data.robotList ?? [])
  bus.emit('refreshRobot', { id })
}

/** Every event but "300" is about a group this device knows; others are dropped. */
function knownGroupOnly(step: (message: PushMessage) => Promise<void>) {
  return async (message: PushMessage) => {
    if (await groupRow(groupOf(message))) await step(message)
  }
}

export const GROUP_STEPS: readonly [string[], (message: PushMessage) => Promise<void>][] = [
  [['301'], onRemoved],
  [['302'], onMemberLeft],
  [['303'], onDissolved],
  [['304'], onRenamed],
  [['305'], onNotice],
  [['307'], onOwnerChanged],
  [['308', '309'], onMuteChanged],
  [['311'], onInvited],
  [['312'], onMembersRemoved],
  [['318'], onNickname],
  [['313', '314', '315', '316', '317', '319'], onRobotsChanged],
]

export function registerGroupSteps(): () => void {
  const removals = [
    registerEventStep(['300'], onJoined),
    ...GROUP_STEPS.map(([actions, step]) => registerEventStep(actions, knownGroupOnly(step))),
  ]
  return () => removals.forEach((remove) => remove())
}
