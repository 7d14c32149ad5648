import { describe, expect, it } from 'vitest'
import { siteinfo } from '@/shell/siteinfo'
import {
  contentHtml,
  contentKind,
  historyAuthor,
  historyAvatar,
  LEFT_GROUP,
  robotMarkdown,
  type AuthorContext,
  type ContentKind,
  type HistoryItem,
} from './historyItem'

const ME = 1
const base = siteinfo.baseUrl

describe('server history item avatar', () => {
  it.each([
    ['group member', { action: '3', sender: '30', extra: '7' }, `${base}${siteinfo.avatarConst}7`],
    ['system', { action: '2', sender: '0', extra: '' }, siteinfo.logo],
    ['official, mine', { action: '200', sender: '50', extra: String(ME) }, `${base}${siteinfo.avatarConst}${ME}`],
    ['official, the account', { action: '200', sender: '50', extra: '' }, `${base}${siteinfo.micro}50`],
    ['robot', { action: '4', sender: '30', extra: '9' }, `${base}${siteinfo.robotAcatar}9`],
    ['one-to-one', { action: '0', sender: '7', extra: '7' }, `${base}${siteinfo.avatarConst}7`],
  ])('%s', (_name, item, expected) => {
    expect(historyAvatar(item, ME)).toBe(expected)
  })
})

describe('server history item author', () => {
  const chat: AuthorContext = {
    hisType: 'chat',
    me: { id: ME, name: '张三', alias: '' },
    peer: { id: 7, name: '李四', alias: '小李' },
    members: [],
    robots: [],
    aliasMap: {},
  }
  const group: AuthorContext = {
    ...chat,
    hisType: 'group',
    peer: null,
    members: [
      { uid: 7, name: '李四', alias: '' },
      { uid: 8, name: '王五', alias: '老王' },
      { uid: 9, name: '赵六', alias: '' },
    ],
    robots: [{ id: 3, name: '小助手' }],
    aliasMap: { '9': '六哥' },
  }
  it.each([
    ['one-to-one, mine', chat, { action: '0', extra: String(ME) }, '张三'],
    ['one-to-one, the peer (alias first)', chat, { action: '0', extra: '7' }, '小李'],
    ['one-to-one, my alias first', { ...chat, me: { id: ME, name: '张三', alias: '三哥' } }, { action: '0', extra: String(ME) }, '三哥'],
    ['group robot', group, { action: '4', extra: '3' }, '小助手'],
    ['group robot that is gone', group, { action: '4', extra: '4' }, LEFT_GROUP],
    ['member with my alias for them', group, { action: '3', extra: '9' }, '六哥'],
    ['member with a nickname', group, { action: '3', extra: '8' }, '老王'],
    ['member by name', group, { action: '3', extra: '7' }, '李四'],
    ['member who left', group, { action: '3', extra: '12' }, LEFT_GROUP],
  ])('%s', (_name, ctx, item, expected) => {
    expect(historyAuthor(item, ctx)).toBe(expected)
  })
})

describe('server history item content', () => {
  const kinds: [HistoryItem, ContentKind][] = [
    [{ action: '4', format: 0 }, 'markdown'],
    [{ action: '3', format: 0 }, 'html'],
    [{ action: '3', format: 7 }, 'html'],
    ...[1, 2, 3, 4, 5, 6, 14, 15, 18].map((format): [HistoryItem, ContentKind] => [{ action: '0', format: String(format) }, 'view']),
  ]
  it.each(kinds)('kind of %o is %s', (item, kind) => {
    expect(contentKind(item)).toBe(kind)
  })

  it('robot Markdown gets line breaks for its "<br/>"', () => {
    expect(robotMarkdown({ content: '第一行<br/>第二行' })).toBe('第一行\n第二行')
  })

  it.each([
    ['receipt text as it is', { action: '100', content: '<div>已读</div><br/>' }, '<div>已读</div><br/>'],
    ['system text as it is', { action: '2', content: 'a<br>b' }, 'a<br>b'],
    [
      'robot card: no line breaks, spans for divs',
      { action: '4', format: 7, content: '<div class="x">a</div><br/>b<br>' },
      '<span class="x">a</div>b',
    ],
    ['text: tags for line breaks and blocks removed', { action: '0', format: 0, content: '<div>你好</div><br/>再见<br>' }, '你好再见'],
  ])('%s', (_name, item, expected) => {
    expect(contentHtml(item)).toBe(expected)
  })

  it('emoji tokens become 24 px faces', () => {
    const html = contentHtml({ action: '0', format: 0, content: '好{微笑}' })
    const face = new DOMParser().parseFromString(html, 'text/html').querySelector('img')
    expect(html.startsWith('好<img')).toBe(true)
    expect([face?.className, face?.getAttribute('width'), face?.getAttribute('height'), face?.dataset.custom]).toEqual([
      'face',
      '24',
      '24',
      '{微笑}',
    ])
  })
})
