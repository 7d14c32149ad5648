import { describe, expect, it } from 'vitest'
import { emojToHtml } from './emoji'
import { lastMessage, type PreviewEntry } from './preview'

const viewer = { id: 1, name: '我', aliasMap: { '7': '老七', '9': '九哥' } }
const smile = emojToHtml('{微笑}', 16)

const chat = (fields: PreviewEntry): PreviewEntry => ({
  type: 'chat',
  sender: 8,
  name: '小八',
  Messagesname: '小八',
  Messagesaction: '0',
  format: 0,
  content: 'hi',
  badge: 0,
  ...fields,
})
const group = (fields: PreviewEntry): PreviewEntry =>
  chat({
    type: 'group',
    sender: 500,
    name: '项目群',
    Messagesname: '赵六',
    Messagesaction: '3',
    extra: 4,
    title: '{"name":"赵六"}',
    ...fields,
  })

describe('lastMessage', () => {
  describe('speaker', () => {
    it.each<[string, PreviewEntry, string]>([
      ['my own message', chat({ Messagesname: '我' }), '您：hi'],
      ['an entry named like me', chat({ Messagesname: undefined, name: '我' }), '您：hi'],
      ['my alias for the peer', chat({ sender: 7 }), '老七：hi'],
      ['the stored author name', chat({}), '小八：hi'],
      ['the entry name without a message name', chat({ Messagesname: undefined }), '小八：hi'],
      ['a group author I gave an alias', group({ extra: 9 }), '九哥：hi'],
      ['a group author by the title name', group({ Messagesname: '旧名', title: '{"name":"新名"}' }), '新名：hi'],
      ['a group author without title', group({ title: '' }), '赵六：hi'],
      ['a group message of mine', group({ Messagesname: '我', extra: 9 }), '您：hi'],
    ])('%s', (_case, entry, expected) => {
      expect(lastMessage(entry, viewer)).toBe(expected)
    })
  })

  it.each<[string, PreviewEntry, string]>([
    ['no message yet', chat({ content: undefined, badge: 3 }), '说点什么吧'],
    ['empty content', chat({ content: '' }), '说点什么吧'],
    ['joined to the group', group({ Messagesaction: '300', content: '新群组已经创建，开始聊天吧！' }), '说点什么吧'],
    [
      'a read receipt note: first break and first div only',
      chat({ Messagesaction: '100', badge: 2, content: 'a<br/>b<br/>c<br>d<br><div>x</div><div>y</div>' }),
      'ab<br/>cd<br><span>x</span><div>y</div>',
    ],
    ['a system notice', chat({ type: 'system', Messagesaction: '2', content: '<div>维护</div>' }), '<span>维护</span>'],
    ['a member left', group({ Messagesaction: '302', content: '<br>A 退出了群聊' }), 'A 退出了群聊'],
    [
      'a robot message',
      group({ Messagesaction: '4', badge: 2, Messagesname: '机器人', title: '', content: '<div>a<br/>b</div><br><div>c</div>' }),
      '[2条]机器人：&nbsp;&nbsp;<span>ab</span><span>c</span>',
    ],
    [
      'a recalled message',
      chat({ sender: 7, Messagesaction: '101', badge: 3, content: '撤回了一条消息' }),
      '[3条]老七：&nbsp;&nbsp;撤回了一条消息',
    ],
    [
      'a recalled group message without unread',
      group({ Messagesaction: '310', content: '撤回了一条消息' }),
      '赵六：&nbsp;&nbsp;撤回了一条消息',
    ],
  ])('%s', (_case, entry, expected) => {
    expect(lastMessage(entry, viewer)).toBe(expected)
  })

  describe('by format, with and without unread', () => {
    it.each<[string, number, string, string, string]>([
      ['file', 4, '{"name":"a.pdf"}', '[2条]小八：[文件]', '小八：[文件]&nbsp;&nbsp;a.pdf'],
      ['image', 1, '{"thumb":"t"}', '[2条]小八：[图片]', '小八：[图片]'],
      ['voice', 2, '{"file":"f"}', '[2条]小八：[语音]', '小八：[语音]'],
      ['video', 3, '{"video":"v"}', '[2条]小八：[视频]', '小八：[视频]'],
      ['sticker', 15, '{"name":"猫猫"}', '[2条]小八：[猫猫]', '小八：[猫猫]'],
      ['location', 5, '{"address":"北京"}', '[2条]小八[位置]', '小八：[位置]&nbsp;&nbsp;北京'],
      ['link', 6, '{"title":"新闻","url":"http://x"}', '[2条]新闻', '新闻'],
      ['articles', 7, '{"banner":{"title":"头条"},"items":[]}', '[2条]头条', '头条'],
      ['user card', 14, '{"id":3,"name":"C"}', '[2条]小八：[名片]', '小八：[名片]'],
      ['account card', 18, '{"id":3,"name":"S"}', '[2条]小八：[服务号名片]', '小八：[服务号名片]'],
    ])('%s', (_case, format, content, unread, read) => {
      expect(lastMessage(chat({ format, content, badge: 2 }), viewer)).toBe(unread)
      expect(lastMessage(chat({ format, content, badge: 0 }), viewer)).toBe(read)
    })
  })

  describe('call records', () => {
    const call = (action: string, type: string, fields: PreviewEntry = {}) =>
      chat({ Messagesaction: action, content: JSON.stringify({ text: '通话结束', type }), callTime: '05:12', ...fields })

    it.each<[string, PreviewEntry, string]>([
      ['voice with unread: the speaker in brackets', call('905', 'voice', { badge: 2 }), '[2条][小八]：[语音通话]'],
      ['voice without unread: the duration', call('905', 'voiced'), '小八：[语音通话]&nbsp;&nbsp;05:12'],
      ['without duration: the text', call('903', 'voice', { callTime: '' }), '小八：[语音通话]&nbsp;&nbsp;通话结束'],
      ['video with unread: no brackets', call('905', 'video', { badge: 1 }), '[1条]小八：[视频通话]'],
      ['video without unread', call('906', 'videod', { callTime: '' }), '小八：[视频通话]&nbsp;&nbsp;通话结束'],
      [
        'missed call',
        call('900', 'voice', { callTime: '', content: '{"text":"未接电话","type":"voice"}' }),
        '小八：[语音通话]&nbsp;&nbsp;未接电话',
      ],
    ])('%s', (_case, entry, expected) => {
      expect(lastMessage(entry, viewer)).toBe(expected)
    })

    it.each<[string, PreviewEntry]>([
      ['group call invitations', call('910', 'voice')],
      ['an unknown call type', call('905', 'screen')],
    ])('%s fall through to the text rule', (_case, entry) => {
      expect(lastMessage(entry, viewer)).toBe(`小八：${entry.content}`)
    })
  })

  it.each<[string, PreviewEntry, string]>([
    [
      'text with unread: breaks removed before emoji',
      chat({ badge: 4, content: 'a<br/>{微笑}<br><div>b</div>' }),
      `[4条]小八：a${smile}<div>b</div>`,
    ],
    ['text without unread: breaks and divs removed', chat({ content: 'a<br/>{微笑}<br><div>b</div>' }), `小八：a${smile}b`],
  ])('%s', (_case, entry, expected) => {
    expect(lastMessage(entry, viewer)).toBe(expected)
  })

  it('summarises a cited record', () => {
    const cited = { type: 'group', action: '3', name: '张三', extra: 4, title: '{"name":"张三"}', format: 1, content: '{"thumb":"k"}' }
    expect(lastMessage(cited, viewer)).toBe('张三：[图片]')
  })
})
