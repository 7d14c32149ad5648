import 'fake-indexeddb/auto'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { MessageService, UserService } from '@/db'
import type { PushMessage } from '@/net/push/frame'
import { handleEvent, handleMessage } from '@/push/handlers'
import { registerConversationUpdater, type StoredMessage } from './conversationHook'
import { installMessageModel } from './index'
import { handleMessageRun } from './offlineRun'
import { receiptsArrived, updateMessageId } from './lateEffects'
import { insertMessage, RECALL_TEXT } from './records'
import { ME, signIn } from './session.testing'
import type { MessageRecord } from './types'

const removals: (() => void)[] = []
let attached: StoredMessage[] = []

beforeEach(async () => {
  await signIn()
  await UserService.insert([{ id: 7, name: '小七', disturb: 0 }])
  attached = []
  removals.push(installMessageModel(), registerConversationUpdater({ afterMessageStored: (stored) => void attached.push(stored) }))
})

afterEach(() => removals.splice(0).forEach((remove) => remove()))

const heldRecalls = () => JSON.parse(localStorage.getItem(`lumo-held-recalls:${ME}`) ?? '{}') as Record<string, string>

const push = (fields: Partial<PushMessage>): PushMessage => ({
  id: 1,
  action: '0',
  content: 'hello',
  sender: '7',
  receiver: String(ME),
  extra: '',
  title: '',
  format: '0',
  timestamp: 5000,
  ...fields,
})

describe('a recall that overtakes its original', () => {
  it.each([
    ['one-to-one, live', '101', (m: PushMessage) => handleMessage(m)],
    ['group, live', '310', (m: PushMessage) => handleMessage(m)],
    ['one-to-one, offline run', '101', (m: PushMessage) => handleMessageRun([m])],
  ])('%s: the original is stored as a recall note, also after a reload', async (_, action, store) => {
    const group = action === '310'
    const original = push(group ? { id: 21, action: '3', sender: '50', extra: '7' } : { id: 21 })
    await handleEvent(push({ id: 22, action, content: '21', sender: group ? '50' : '7' }))
    expect(await MessageService.getTotals({ messageId: 21 })).toBe(0)
    // A reload keeps what is held: it lives in local storage, not in the page.
    expect(heldRecalls()).toEqual({ 21: action })
    await store(original)
    const [row] = await MessageService.getTable({ messageId: 21 })
    expect(row).toMatchObject({ action, content: RECALL_TEXT, backMsg: 'hello', backFormat: 0, format: 0 })
    // The conversation is attached after the recall, so its preview reads the note.
    expect(attached.at(-1)?.record.messageId).toBe(21)
    expect(heldRecalls()).toEqual({})
  })

  it('a recall of a stored record applies at once and holds nothing', async () => {
    await handleMessage(push({ id: 31 }))
    await handleEvent(push({ id: 32, action: '101', content: '31' }))
    expect((await MessageService.getTable({ messageId: 31 }))[0]).toMatchObject({ action: '101', content: RECALL_TEXT })
    expect(heldRecalls()).toEqual({})
  })
})

describe('a receipt that overtakes the answer to my send', () => {
  async function ownRecord(): Promise<number> {
    const record = {
      messageId: 900,
      action: '0',
      type: 'chat',
      name: '我',
      format: 0,
      sender: ME,
      receiver: 7,
      content: 'mine',
      unread: 1,
      readCount: 0,
      loading: 1,
    }
    return (await insertMessage(record as unknown as MessageRecord)) as number
  }
  const applied: [string, number[], number][] = []
  const applier = (kind: string) => async (ids: number[], time: number) => {
    applied.push([kind, ids, time])
    await MessageService.editDatas({ messageId: { in: ids } }, { unread: 0, readCount: { '+': 1 } })
  }

  beforeEach(() => {
    applied.length = 0
  })

  it('is applied when the service id arrives, each receipt once', async () => {
    const localId = await ownRecord()
    await receiptsArrived('peer', [88], 111, applier('peer'))
    await receiptsArrived('group', [88], 222, applier('group'))
    await receiptsArrived('group', [88], 333, applier('group'))
    expect(applied).toEqual([])
    await updateMessageId('88', localId, 5000)
    expect(applied).toEqual([
      ['peer', [88], 111],
      ['group', [88], 222],
      ['group', [88], 222],
    ])
    expect((await MessageService.getTable({ id: localId }))[0]).toMatchObject({ messageId: 88, unread: 0, readCount: 3 })
    await updateMessageId('88', localId, 5000)
    expect(applied).toHaveLength(3)
  })

  it('is applied at once to a record already known by that id', async () => {
    const localId = await ownRecord()
    await updateMessageId('89', localId, 5000)
    await receiptsArrived('peer', [89], 111, applier('peer'))
    expect(applied).toEqual([['peer', [89], 111]])
  })
})
