import { describe, expect, it } from 'vitest'
import { stripHtml } from './html'
import { handleUrlPattern } from './links'
import { isMe, messageText } from './summary'

describe('stripHtml', () => {
  it.each<[string, string]>([
    ['a<br>b<BR/>c<Br />d', 'a b c d'],
    ['  <div>hello <b>you</b></div>  ', 'hello you'],
    ['<span class="text-blue padding-lr-sm">张三</span>加入了群聊', '张三加入了群聊'],
    ['<br><br>', ''],
    ['plain', 'plain'],
  ])('%j', (input, expected) => {
    expect(stripHtml(input)).toBe(expected)
  })
})

describe('handleUrlPattern', () => {
  const link = (href: string, text = href) => `<a href="${href}" target="_blank" class="link">${text}</a> `

  it.each<[string, string, string]>([
    ['an http address', 'see http://a.com/x?y=1', `see ${link('http://a.com/x?y=1')}`],
    ['an https address', 'https://b.cn/p#top', link('https://b.cn/p#top')],
    ['a www address gets http in front', 'go www.c.org now', `go ${link('http://www.c.org', 'www.c.org')} now`],
    [
      'trailing punctuation stays outside',
      'http://a.com/x. And http://b.com, ok',
      `${link('http://a.com/x')}. And ${link('http://b.com')}, ok`,
    ],
    ['a question mark cannot end an address', 'http://a.com/?', `${link('http://a.com/')}?`],
    ['two addresses', 'http://a.b www.c.d', `${link('http://a.b')} ${link('http://www.c.d', 'www.c.d')}`],
    ['no scheme, no www', 'a.com and ftp://x.y', 'a.com and ftp://x.y'],
    ['a bare prefix', 'http:// alone', 'http:// alone'],
  ])('%s', (_case, input, expected) => {
    expect(handleUrlPattern(input)).toBe(expected)
  })

  it.each([
    'javascript:alert(1)',
    'JaVaScRiPt:alert(document.cookie)//http://x.com',
    'data:text/html,<script>alert(1)</script>',
    'www."onmouseover="alert(1)',
    'http://a.com/"><script>alert(1)</script>',
  ])('never links anything but http(s) addresses: %s', (input) => {
    const doc = new DOMParser().parseFromString(handleUrlPattern(input), 'text/html')
    for (const anchor of doc.querySelectorAll('a')) {
      expect(anchor.getAttribute('href')).toMatch(/^https?:\/\/[A-Za-z0-9\-+&@#/%?=~_|!:,.;]+$/)
      expect(anchor.attributes).toHaveLength(3)
    }
  })
})

describe('messageText', () => {
  it.each<[string, number | string, string | undefined, string]>([
    ['image', 1, '{"thumb":"k"}', '[图片]'],
    ['voice', 2, '{}', '[语音]'],
    ['video', '3', '{}', '[视频]'],
    ['file', 4, '{"name":"a.pdf"}', '[文件]'],
    ['location', 5, '{}', '[位置]'],
    ['link', 6, '{"title":"t"}', '[链接]'],
    ['articles', 7, '{}', '[链接]'],
    ['user card', 14, '{}', '[名片]'],
    ['sticker', 15, '{"name":"cat"}', '[表情]'],
    ['account card', 18, '{}', '[服务号名片]'],
    ['text with tags', 0, '<div>hi<br/>there</div>', 'hi there'],
    ['call record text', 0, '{"text":"未接电话","type":"voice"}', '未接电话'],
    ['JSON with a title', 0, '{"title":"T","name":"N"}', 'T'],
    ['JSON with a name', 0, '{"name":"N"}', 'N'],
    ['JSON with a banner', 0, '{"banner":{"title":"B"}}', 'B'],
    ['JSON without any of them', 0, '{"x":1}', '{"x":1}'],
    ['JSON that is a number', 0, '42', '42'],
    ['not JSON at all', 0, '{微笑 broken', '{微笑 broken'],
    ['empty after stripping', 0, '<br>', '[新消息]'],
    ['missing content', 0, undefined, '[新消息]'],
  ])('%s', (_case, format, content, expected) => {
    expect(messageText({ format, content })).toBe(expected)
  })

  it('keeps the first 120 characters', () => {
    const long = '字'.repeat(119) + '😀' + 'x'.repeat(10)
    expect(messageText({ format: 0, content: long })).toBe('字'.repeat(119) + '😀')
  })
})

describe('isMe', () => {
  const ME = 7
  it.each<[string, Record<string, unknown>, boolean]>([
    ['one-to-one sent by me', { action: '0', sender: '7', extra: '' }, true],
    ['one-to-one received', { action: '0', sender: 8, extra: 7 }, false],
    ['own copy from another device', { type: 'chat', action: '0', sender: 7 }, true],
    ['group written by me whatever the sender', { action: '3', sender: 500, extra: '7' }, true],
    ['group written by someone else', { action: '3', sender: 7, extra: 8 }, false],
    ['group without author', { action: '3', sender: 7, extra: '' }, false],
    ['official sent by me', { action: '200', sender: 7 }, true],
    ['system notice', { action: '2', sender: 7, extra: 7 }, false],
    ['call record I made', { action: '905', sender: 7 }, true],
    ['stored type wins over the action', { type: 'group', action: '0', sender: 7, extra: 9 }, false],
  ])('%s', (_case, record, expected) => {
    expect(isMe(record, ME)).toBe(expected)
  })
})
