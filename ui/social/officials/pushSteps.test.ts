import 'fake-indexeddb/auto'
import { describe, expect, it, vi } from 'vitest'
import { MessageService, OfficialMenuService, OfficialService, ReplyService } from '@/db'
import type { PushMessage } from '@/net/push/frame'
import { handleEvent } from '@/push/handlers'
import { installConversations } from '@/messaging/conversations'
import { installMessageModel } from '@/messaging/model'
import { bus } from '@/shell/bus'
import { signedInWith } from '@/social/contacts/contacts.testing'
import { registerOfficialSteps } from './pushSteps'

installMessageModel()
installConversations()
registerOfficialSteps()

const NEWS = {
  id: 5,
  account: 'lumo_news',
  name: 'Lumo 资讯',
  description: '旧',
  greet: '欢迎',
  webhook: 'http://x/hook',
  website: '',
  remove: 0,
  disturb: 0,
}
const ARTICLE = JSON.stringify({ image: '/file/a/1', title: '新版本', content: '更快了', link: 'https://example.com/a' })

function push(action: string, fields: Partial<PushMessage> = {}): PushMessage {
  return {
    id: 700 + Number(action),
    action,
    content: '',
    sender: '5',
    receiver: '',
    extra: '5',
    title: '',
    format: '0',
    timestamp: 1000,
    ...fields,
  }
}

async function followNews(): Promise<void> {
  await OfficialService.insert([NEWS])
  await OfficialMenuService.insert([{ id: 1, serverId: 5, name: '旧菜单', sort: 1, type: 1 }])
}

describe('messages from an account', () => {
  it('an article from a followed account is stored and opens its conversation', async () => {
    await signedInWith()
    await followNews()
    await handleEvent(push('200', { content: ARTICLE, format: '6' }))
    expect(await MessageService.getTable()).toMatchObject([{ action: '200', sender: 5, format: 6, content: ARTICLE }])
    expect(await ReplyService.getTable()).toMatchObject([{ type: 'official', sender: 5, name: 'Lumo 资讯', badge: 1 }])
  })

  it('a message from an account not followed here leaves no trace', async () => {
    await signedInWith()
    await OfficialService.insert([{ ...NEWS, id: 6 }])
    await handleEvent(push('200', { content: '你好' }))
    expect(await MessageService.getTotals()).toBe(0)
    expect(await ReplyService.getTotals()).toBe(0)
  })
})

describe('profile changes', () => {
  it.each(['202', '203', '204'])('"%s" refetches the account, replaces its menu and tells an open chat', async (action) => {
    const fresh = {
      ...NEWS,
      description: '新简介',
      greet: '新问候',
      menuList: [{ id: 9, serverId: 5, parentId: 0, name: '新菜单', type: 3, code: '', content: 'x', sort: 1 }],
    }
    await signedInWith({ 'GET /micro/server/5': { code: 200, data: fresh } })
    await followNews()
    const told = vi.fn()
    bus.on('updateReply', told)
    await handleEvent(push(action))
    bus.off('updateReply', told)
    expect(await OfficialService.getTable()).toMatchObject([{ id: 5, description: '新简介', greet: '新问候', remove: 0 }])
    expect(await OfficialMenuService.getTable()).toMatchObject([{ id: 9, name: '新菜单' }])
    expect(told).toHaveBeenCalledWith({ chatid: 5 })
  })

  it('a failed fetch leaves the account as it was', async () => {
    await signedInWith({ 'GET /micro/server/5': { code: 404, message: '服务号不存在' } })
    await followNews()
    await handleEvent(push('202'))
    expect(await OfficialService.getTable()).toMatchObject([{ description: '旧' }])
  })
})
