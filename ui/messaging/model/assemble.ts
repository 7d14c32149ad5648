// The one normalisation of every chat message into a `Messages` row.
import { chatType } from './chatType'
import { Action } from './codes'
import { getMessageNameAlias } from './names'
import { databasePeople, type PeopleLookup } from './people'
import { getCited } from './records'
import { currentUser } from './session'
import type { MessageRecord, RawMessage } from './types'

const numberOr = (value: unknown, fallback: number) => (value === undefined || value === null ? fallback : Number(value))
const present = (value: unknown) => value !== undefined && value !== null && value !== ''

/**
 * Builds the stored record without storing it. `mode` 0 for incoming messages,
 * 1 for records the client builds itself.
 */
export async function assembleMessage(t: RawMessage, mode = 0, people: PeopleLookup = databasePeople): Promise<MessageRecord> {
  const { name, alias, titleObj } = await getMessageNameAlias(t, mode, people)
  const time = Number(present(t.timestamp) ? t.timestamp : t.createTime)
  const record: MessageRecord = {
    messageId: Number(t.id),
    isLocal: t.isLocal || 0,
    type: chatType(t),
    action: String(t.action),
    sender: Number(t.sender),
    receiver: Number(t.receiver),
    name,
    alias,
    title: t.title ?? '',
    callTime: t.callTime || '',
    content: t.content ?? '',
    format: Number(t.format),
    quote: '',
    unread: numberOr(t.unread, 1),
    loading: numberOr(t.loading, 1),
    fail: numberOr(t.fail, 0),
    readCount: 0,
    appendixId: numberOr(t.appendixId, -1),
    ageBegineTime: 0,
    age: numberOr(t.age, 0),
    timestamp: time,
    createtime: time,
    extra: present(t.extra) ? Number(t.extra) : -1,
  }
  if (present(t.uuid)) record.uuid = t.uuid
  const me = currentUser()
  if (record.action === Action.ownChatCopy) {
    Object.assign(record, {
      action: Action.chat,
      loading: 0,
      sender: Number(t.sender),
      extra: Number(t.sender),
      receiver: Number(t.extra),
      name: typeof me?.name === 'string' ? me.name : name,
    })
  } else if (record.action === Action.ownGroupCopy) {
    Object.assign(record, {
      action: Action.group,
      loading: 0,
      sender: Number(t.sender),
      receiver: Number(t.sender),
      name: typeof titleObj.name === 'string' ? titleObj.name : '',
      extra: Number(me?.id),
    })
  }
  if ('qt' in titleObj) {
    const cited = await getCited(titleObj.qt as number | string)
    record.quote = cited ? JSON.stringify(cited) : ''
  }
  return record
}
