import 'fake-indexeddb/auto'
import { beforeEach, describe, expect, it } from 'vitest'
import { GroupService, OfficialService, UserService } from '@/db'
import { signIn } from '@/messaging/model/session.testing'
import type { PushMessage } from '@/net/push/frame'
import { siteinfo } from '@/shell/siteinfo'
import { store } from '@/shell/store'
import { avatarUrl, resolveConversation } from './resolve'

const BASE = siteinfo.baseUrl

function message(fields: Partial<PushMessage>): PushMessage {
  return {
    id: 1,
    action: '0',
    content: '{"text":"晚上吃什么"}',
    sender: '7',
    receiver: '1',
    extra: '',
    title: '',
    format: '0',
    timestamp: 1,
    ...fields,
  }
}

beforeEach(async () => {
  await signIn()
  store.commit('user/SET_ALIAS', {})
  await UserService.insert([
    { id: 7, name: '李四', alias: '', disturb: 0 },
    { id: 8, name: '王五', alias: '小王', disturb: 0 },
  ])
  await GroupService.insert([{ id: 50, uid: 1, name: '周末爬山', disturb: 0 }])
  await OfficialService.insert([{ id: 30, account: 'news', name: '每日新闻', disturb: 0 }])
})

describe('what a notification shows', () => {
  it.each<[string, Partial<PushMessage>, { title: string; body: string; avatar: string; route: unknown }]>([
    [
      'a friend',
      { sender: '7' },
      {
        title: '李四',
        body: '晚上吃什么',
        avatar: `${BASE}${siteinfo.avatarConst}7`,
        route: { name: 'groupChat', query: { id: '7', action: '0' } },
      },
    ],
    [
      'a friend I named',
      { sender: '8' },
      {
        title: '小王',
        body: '晚上吃什么',
        avatar: `${BASE}${siteinfo.avatarConst}8`,
        route: { name: 'groupChat', query: { id: '8', action: '0' } },
      },
    ],
    [
      'a stranger',
      { sender: '9', format: '1', content: '{}' },
      {
        title: '新消息',
        body: '[图片]',
        avatar: `${BASE}${siteinfo.avatarConst}9`,
        route: { name: 'groupChat', query: { id: '9', action: '0' } },
      },
    ],
    ['the system', { action: '2', sender: '0' }, { title: '系统消息', body: '晚上吃什么', avatar: siteinfo.logo, route: null }],
    [
      'a group member',
      { action: '3', sender: '50', extra: '7', title: '{"name":"李四"}' },
      {
        title: '周末爬山',
        body: '李四：晚上吃什么',
        avatar: `${BASE}${siteinfo.avatarConst}7`,
        route: { name: 'groupChat', query: { id: '50', action: '3' } },
      },
    ],
    [
      'a robot in an unknown group',
      { action: '4', sender: '51', extra: '' },
      { title: '群聊', body: '晚上吃什么', avatar: siteinfo.logo, route: { name: 'groupChat', query: { id: '51', action: '4' } } },
    ],
    [
      'an official account',
      { action: '200', sender: '30' },
      {
        title: '每日新闻',
        body: '晚上吃什么',
        avatar: `${BASE}${siteinfo.micro}30`,
        route: { name: 'microChat', query: { id: '30', action: '200' } },
      },
    ],
    [
      'an unknown official account',
      { action: '200', sender: '31' },
      {
        title: '服务号',
        body: '晚上吃什么',
        avatar: `${BASE}${siteinfo.micro}31`,
        route: { name: 'microChat', query: { id: '31', action: '200' } },
      },
    ],
  ])('%s', async (_, fields, expected) => {
    expect(await resolveConversation(message(fields))).toEqual({ ...expected, conversationId: String(fields.sender) })
  })

  it('my alias map wins over the stored name', async () => {
    store.commit('user/SET_ALIAS', { '7': '老李' })
    expect((await resolveConversation(message({ sender: '7' }))).title).toBe('老李')
  })

  it('an empty id gives the logo', () => {
    expect([avatarUrl('/p/', ''), avatarUrl('/p/', 5)]).toEqual([siteinfo.logo, `${BASE}/p/5`])
  })
})
