import { describe, expect, it } from 'vitest'
import { emoJSON, emojToHtml, handleUrlPattern, lastMessage, type PreviewEntry } from '@/messaging/model'
import { renderMessageHtml } from './markdown'
import { sanitizeHtml } from './sanitize'

function parse(html: string): HTMLElement {
  const box = document.createElement('div')
  box.innerHTML = html
  return box
}

// Whatever came in, nothing in the result may run code or leave the app unasked.
function assertInert(html: string): void {
  const box = parse(html)
  expect(box.querySelector('script, iframe, frame, object, embed, form, input, button, style, link, meta, base, svg, math')).toBeNull()
  for (const el of box.querySelectorAll('*')) {
    for (const attr of el.attributes) {
      expect(attr.name.startsWith('on'), `${el.tagName} ${attr.name}`).toBe(false)
      expect(attr.name).not.toBe('style')
      expect(attr.name).not.toBe('srcset')
    }
  }
  for (const a of box.querySelectorAll('a[href]')) expect(a.getAttribute('href')).toMatch(/^(https?:|mailto:|tel:)/i)
  for (const img of box.querySelectorAll('img[src]')) {
    expect(img.getAttribute('src')).not.toMatch(/^\s*(javascript|vbscript|data:(?!image\/(png|gif|jpeg|webp);base64,))/i)
  }
}

const HOSTILE: [string, string][] = [
  ['script tag', '<script>alert(1)</script>hi'],
  ['event handler on img', '<img src="x" onerror="alert(1)">'],
  ['event handler on span', '<span class="text-blue" onmouseover="alert(1)">a</span>'],
  ['javascript link', '<a href="javascript:alert(1)">x</a>'],
  ['javascript link with entities', '<a href="jav&#x09;ascript:alert(1)">x</a>'],
  ['upper-case javascript link', '<a href="JaVaScRiPt:alert(1)">x</a>'],
  ['data link', '<a href="data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==">x</a>'],
  ['vbscript link', '<a href="vbscript:msgbox(1)">x</a>'],
  ['javascript image source', '<img src="javascript:alert(1)">'],
  ['svg data image', '<img src="data:image/svg+xml;base64,PHN2ZyBvbmxvYWQ9YWxlcnQoMSk+">'],
  ['html data image', '<img src="data:text/html,<script>alert(1)</script>">'],
  ['foreign iframe', '<iframe src="https://evil.example/"></iframe>'],
  ['srcdoc iframe', '<iframe srcdoc="<script>alert(1)</script>"></iframe>'],
  ['object', '<object data="https://evil.example/x.swf"></object>'],
  ['embed', '<embed src="https://evil.example/x">'],
  ['svg with onload', '<svg onload="alert(1)"><circle r="1"/></svg>'],
  ['math with link', '<math><mtext><a href="javascript:alert(1)">x</a></mtext></math>'],
  ['form posting away', '<form action="https://evil.example"><input name="p"><button>ok</button></form>'],
  ['style tag', '<style>body{display:none}</style>text'],
  ['inline style overlay', '<div style="position:fixed;inset:0">请重新登录</div>'],
  ['meta refresh', '<meta http-equiv="refresh" content="0;url=https://evil.example">'],
  ['base tag', '<base href="https://evil.example/">'],
  ['srcset', '<img src="/emoji/1f642.png" srcset="https://evil.example/track.png 2x">'],
  ['mutation XSS', '<noscript><p title="</noscript><img src=x onerror=alert(1)>">'],
  ['markdown javascript link', '[click](javascript:alert(1))'],
  ['markdown image handler', '![x](x" onerror="alert(1))'],
  ['code block with tags', '```html\n<script>alert(1)</script>\n```'],
  ['broken tag', '<img src=x onerror=alert(1)//'],
  ['link to app route', '<a href="/login">x</a>'],
]

describe('sanitiser', () => {
  it.each(HOSTILE)('%s stays inert', (_name, input) => {
    assertInert(sanitizeHtml(input))
    assertInert(renderMessageHtml(input))
  })

  it('keeps the code of a highlighted block as text', () => {
    const box = parse(renderMessageHtml('```html\n<script>alert(1)</script>\n```'))
    expect(box.querySelector('pre code')?.textContent).toContain('<script>alert(1)</script>')
  })

  it('keeps emoji pictures, inline ones included, with their tokens', () => {
    const inline = emoJSON[0].nodes.find((n) => n.name === '{OK}')!
    const box = parse(renderMessageHtml(emojToHtml('你好{微笑}{OK}{无}', 24)))
    const faces = [...box.querySelectorAll('img.chat-face')]
    expect(faces.map((img) => img.getAttribute('data-custom'))).toEqual(['{微笑}', '{OK}', '{无}'])
    expect(faces[0].getAttribute('src')).toBe(emoJSON[0].nodes[0].url)
    expect(faces[1].getAttribute('src')).toBe(inline.url)
    expect(faces[1].getAttribute('src')).toMatch(/^data:image\/png;base64,/)
    expect(faces[2].getAttribute('src')).toBe('')
    expect(faces[0].getAttribute('height')).toBe('24')
  })

  it('keeps web links, opening them in a new context without referrer', () => {
    const box = parse(renderMessageHtml(handleUrlPattern('看 https://example.com/a?b=1 和 www.example.org')))
    const links = [...box.querySelectorAll('a')]
    expect(links.map((a) => a.getAttribute('href'))).toEqual(['https://example.com/a?b=1', 'http://www.example.org'])
    for (const a of links) {
      expect(a.getAttribute('target')).toBe('_blank')
      expect(a.getAttribute('rel')).toBe('noopener noreferrer')
      expect(a.classList.contains('link')).toBe(true)
    }
  })

  it('keeps line breaks and the highlighted names of notices', () => {
    const notice = '<span class="text-blue padding-lr-sm">张三</span>邀请<br/>你加入了群聊'
    const box = parse(sanitizeHtml(notice))
    expect(box.querySelector('span.text-blue.padding-lr-sm')?.textContent).toBe('张三')
    expect(box.querySelector('br')).not.toBeNull()
    expect(box.textContent).toBe('张三邀请你加入了群聊')
  })

  it('drops a disallowed link target but keeps its text', () => {
    const box = parse(sanitizeHtml('<a href="javascript:alert(1)">点我</a>'))
    expect(box.textContent).toBe('点我')
    expect(box.querySelector('a')?.hasAttribute('href')).toBe(false)
  })
})

describe('previews', () => {
  const viewer = { id: 1, name: '我', aliasMap: {} }
  const NAME = '<svg><a href="https://evil.example/">赵&六</a>'
  const entry = (fields: PreviewEntry): PreviewEntry => ({
    type: 'chat',
    sender: 8,
    name: '小八',
    Messagesaction: '0',
    badge: 0,
    ...fields,
  })
  // A name, title, file name or address is shown as typed: markup in it neither hides the text nor links away.
  const CASES: [string, PreviewEntry][] = [
    ['a sender name', entry({ Messagesname: NAME, format: 0, content: 'hi' })],
    [
      'a group author name',
      entry({ type: 'group', Messagesaction: '3', extra: 4, title: JSON.stringify({ name: NAME }), format: 0, content: 'hi' }),
    ],
    ['a file name', entry({ format: 4, content: JSON.stringify({ name: NAME }) })],
    ['a sticker name', entry({ format: 15, content: JSON.stringify({ name: NAME }) })],
    ['a place address', entry({ format: 5, content: JSON.stringify({ address: NAME }) })],
    ['a link title', entry({ format: 6, content: JSON.stringify({ title: NAME, url: 'https://example.com' }) })],
    ['an article title', entry({ format: 7, content: JSON.stringify({ banner: { title: NAME } }) })],
    ['a call detail', entry({ Messagesaction: '900', format: 0, content: JSON.stringify({ type: 'voice', text: NAME }) })],
  ]

  it.each(CASES)('show %s as text', (_name, e) => {
    const box = parse(sanitizeHtml(lastMessage(e, viewer)))
    expect(box.textContent).toContain(NAME)
    expect(box.querySelector('a, svg')).toBeNull()
  })
})
