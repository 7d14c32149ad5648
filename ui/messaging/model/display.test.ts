import { beforeAll, describe, expect, it } from 'vitest'
import { siteinfo } from '@/shell/siteinfo'
import { store } from '@/shell/store'
import { FilterMessage, type DisplayedRecord } from './display'
import { emojToHtml } from './emoji'

const ME = 1
const BASE = siteinfo.baseUrl
const CHAT = `${BASE}/file/zuno-chat-space/`

beforeAll(() => {
  store.commit('user/SET_USER', { id: ME, name: '我', telephone: '' })
})

describe('FilterMessage', () => {
  it('renders text: emoji, own origin made relative, then links', () => {
    const origin = window.location.origin
    const html = FilterMessage({ format: 0, content: `看 ${origin}/page {微笑} www.a.com` })
    expect(html).toBe(`看 /page ${emojToHtml('{微笑}', 24)} <a href="http://www.a.com" target="_blank" class="link">www.a.com</a> `)
  })

  it('keeps absolute emoji images of its own origin out of link detection', () => {
    const origin = 'http://127.0.0.1:8610'
    const html = FilterMessage({ format: 0, content: `<img src="${origin}/emoji/x.png"> http://other.org/a` }, origin)
    expect(html).toBe('<img src="/emoji/x.png"> <a href="http://other.org/a" target="_blank" class="link">http://other.org/a</a> ')
  })

  const image = { format: 1, content: '{"bucket":"b","image":"full","thumb":"small"}' }
  const video = { format: 3, content: '{"image":"cover","video":"v"}' }
  const preview = { Chatappendixscontent: 'data:image/png;base64,AAAA' }

  it.each<[string, DisplayedRecord, string]>([
    ['a sticker', { format: 15, content: '{"id":3,"itemId":44,"name":"猫"}' }, `${BASE}/file/zuno-emoticon-item/44`],
    ['a received image: the thumbnail', { ...image, action: '0', sender: 8, ...preview }, `${CHAT}small`],
    ['my image with a local preview', { ...image, action: '0', sender: ME, ...preview }, preview.Chatappendixscontent],
    ['my image without a preview', { ...image, action: '0', sender: ME, Chatappendixscontent: null }, `${CHAT}small`],
    ['my group image with a preview', { ...image, action: '3', sender: 500, extra: ME, ...preview }, preview.Chatappendixscontent],
    ['a received video: the cover', { ...video, action: '3', sender: 500, extra: 8, ...preview }, `${CHAT}cover`],
    ['my video with a local preview', { ...video, action: '0', sender: ME, ...preview }, preview.Chatappendixscontent],
    ['a location: the map snapshot', { format: 5, content: '{"image":"map","address":"a"}', sender: ME, ...preview }, `${CHAT}map`],
    ['a file has no display source', { format: 4, content: '{"file":"f","name":"a.pdf"}' }, ''],
  ])('%s', (_case, record, expected) => {
    expect(FilterMessage(record)).toBe(expected)
  })
})
