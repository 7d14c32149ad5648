import 'fake-indexeddb/auto'
import { beforeEach, describe, expect, it } from 'vitest'
import { ChatappendixService, MessageService } from '@/db'
import { assembleMessage } from './assemble'
import {
  deleteMessage,
  deleteMessageId,
  getMsg,
  insertFile,
  insertMessage,
  storeServerId,
  updateMessageState,
  updateRecall,
} from './records'
import { ME, signIn } from './session.testing'
import type { RawMessage } from './types'

beforeEach(() => signIn())

let nextId = 100
const message = async (fields: RawMessage) =>
  assembleMessage({ id: nextId++, action: '0', sender: 7, receiver: ME, format: 0, content: 'x', timestamp: nextId, ...fields })

describe('message rows', () => {
  it('stores a message once: a second delivery of the same messageId yields no id', async () => {
    const record = await message({ id: 5 })
    const first = await insertMessage(record)
    expect(first).toEqual(expect.any(Number))
    expect(await insertMessage({ ...record, content: 'again' })).toBeNull()
    expect(await MessageService.getTable({ messageId: 5 })).toEqual([expect.objectContaining({ id: first, content: 'x' })])
  })

  it('stores an appendix and gives its id', async () => {
    const id = await insertFile({ content: 'data:image/png;base64,AA', uuid: 'uabc' })
    expect(await ChatappendixService.getTable({ id: id! })).toEqual([{ id, content: 'data:image/png;base64,AA', uuid: 'uabc' }])
  })

  it('finds a record by local id or by messageId', async () => {
    const localId = (await insertMessage(await message({ id: 777 })))!
    expect((await getMsg(localId))?.messageId).toBe(777)
    expect((await getMsg('777'))?.id).toBe(localId)
    expect(await getMsg(123456)).toBeUndefined()
  })

  it('re-reads an own picture with its local preview, so the page keeps showing it while it uploads', async () => {
    const appendixId = (await insertFile({ content: 'data:image/png;base64,AA', uuid: 'uabc' }))!
    const localId = (await insertMessage(await message({ id: 1_700_000_000_001, sender: ME, receiver: 7, format: 1, appendixId })))!
    expect(await getMsg(localId)).toMatchObject({ id: localId, appendixId, Chatappendixscontent: 'data:image/png;base64,AA' })
  })

  it('confirms an own message with the server id and time, or marks it failed', async () => {
    const localId = (await insertMessage(await message({ id: 1_700_000_000_000, sender: ME, receiver: 7 })))!
    await storeServerId('88', localId, 1_700_000_000_500)
    expect(await getMsg(localId)).toMatchObject({
      messageId: 88,
      loading: 0,
      fail: 0,
      timestamp: 1_700_000_000_500,
      createtime: 1_700_000_000_500,
    })
    await updateMessageState(localId, 0, 1)
    expect(await getMsg(localId)).toMatchObject({ messageId: 88, loading: 0, fail: 1 })
  })

  it('turns a stored message into a recall note, keeping content and format', async () => {
    const localId = (await insertMessage(await message({ id: 31, format: 1, content: '{"thumb":"t"}' })))!
    await updateRecall(31, '101')
    expect(await getMsg(localId)).toMatchObject({
      action: '101',
      format: 0,
      content: '撤回了一条消息',
      backMsg: '{"thumb":"t"}',
      backFormat: 1,
    })
  })

  it('takes the old content from the record handed over', async () => {
    const localId = (await insertMessage(await message({ id: 32, action: '3', sender: 500, extra: ME, content: 'mine' })))!
    await updateRecall(32, '310', { content: 'as shown', format: 0 })
    expect(await getMsg(localId)).toMatchObject({ action: '310', backMsg: 'as shown', backFormat: 0, content: '撤回了一条消息' })
  })

  it('leaves everything alone when the recalled message is not stored', async () => {
    const localId = (await insertMessage(await message({ id: 33 })))!
    await updateRecall(34, '101')
    expect(await getMsg(localId)).toMatchObject({ action: '0', content: 'x' })
  })

  it('deletes one record, or every record of one conversation in both directions', async () => {
    const rows = [
      await message({ sender: 7, receiver: ME }),
      await message({ sender: ME, receiver: 7 }),
      await message({ action: '905', sender: ME, receiver: 7 }),
      await message({ sender: 8, receiver: ME }),
      await message({ action: '3', sender: 7, receiver: ME, extra: 9 }),
      await message({ action: '200', sender: 7, receiver: ME }),
    ]
    const ids = await Promise.all(rows.map(insertMessage))
    await deleteMessage(7, '0')
    expect((await MessageService.getTable()).map((r) => r.id)).toEqual([ids[3], ids[4], ids[5]])
    await deleteMessageId(ids[4]!)
    expect((await MessageService.getTable()).map((r) => r.id)).toEqual([ids[3], ids[5]])
    await deleteMessage(7, 200)
    expect((await MessageService.getTable()).map((r) => r.id)).toEqual([ids[3]])
  })
})
