import { describe, expect, it } from 'vitest'
import type { PushMessage } from '@/net/push/frame'
import {
  handleEvent,
  handleMessage,
  notifyNewMessage,
  registerEventStep,
  registerMessageHandler,
  registerNewMessageNotice,
} from './handlers'

const message = (action: string): PushMessage => ({
  id: 1,
  action,
  content: '',
  sender: '2',
  receiver: '3',
  extra: '',
  title: '',
  format: '',
  timestamp: 0,
})

describe('handler entry points', () => {
  it('runs the step registered for the action and nothing for others', async () => {
    const seen: string[] = []
    const remove = registerEventStep(['308', '309'], async (m) => void seen.push(m.action))
    await handleEvent(message('308'))
    await handleEvent(message('309'))
    await handleEvent(message('306'))
    remove()
    await handleEvent(message('308'))
    expect(seen).toEqual(['308', '309'])
  })

  it('propagates a failing step to the caller', async () => {
    const remove = registerEventStep(['105'], () => Promise.reject(new Error('请求失败')))
    await expect(handleEvent(message('105'))).rejects.toThrow('请求失败')
    remove()
  })

  it('handleMessage refuses when no message handler is registered', async () => {
    await expect(handleMessage(message('0'))).rejects.toThrow()
    const seen: number[] = []
    const remove = registerMessageHandler((m) => void seen.push(m.id))
    await handleMessage(message('0'))
    remove()
    await expect(handleMessage(message('0'))).rejects.toThrow()
    expect(seen).toEqual([1])
  })

  it('a new message without a registered notice is no error; a registered notice runs', async () => {
    await expect(notifyNewMessage(message('0'))).resolves.toBeUndefined()
    const seen: number[] = []
    const remove = registerNewMessageNotice((m) => void seen.push(m.id))
    await notifyNewMessage(message('0'))
    remove()
    await expect(notifyNewMessage(message('0'))).resolves.toBeUndefined()
    expect(seen).toEqual([1])
  })
})
