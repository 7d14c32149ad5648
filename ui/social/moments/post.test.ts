import { describe, expect, it } from 'vitest'
import {
  BAD_LINK,
  draftRefusal,
  EMPTY_POST,
  imageTooLargeText,
  MIXED_MEDIA,
  NOBODY_PICKED,
  ONE_VIDEO,
  postOf,
  refusalOf,
  TOO_MANY_PICTURES,
  validLink,
  videoTooLargeText,
  type Draft,
  type MediaKind,
} from './post'

const MB = 1024 * 1024
const draft = (over: Partial<Draft> = {}): Draft => ({
  tab: 'media',
  text: '',
  link: '',
  linkTitle: '',
  media: [],
  visibleType: 0,
  picked: [],
  place: null,
  ...over,
})

describe('choosing media', () => {
  const nine: MediaKind[] = Array(9).fill('picture')
  it.each([
    ['a picture to pictures', ['picture'], { name: 'a.JPG', size: MB }, null],
    ['a video to pictures', ['picture'], { name: 'v.mp4', size: MB }, MIXED_MEDIA],
    ['a picture to a video', ['video'], { name: 'a.png', size: MB }, MIXED_MEDIA],
    ['a second video', ['video'], { name: 'v.mp4', size: MB }, ONE_VIDEO],
    ['a tenth picture', nine, { name: 'a.gif', size: 1 }, TOO_MANY_PICTURES],
    ['a picture over the size', [], { name: 'a.jpeg', size: 10 * MB + 1 }, imageTooLargeText()],
    ['a gif over the picture size', [], { name: 'a.gif', size: 10 * MB + 1 }, null],
    ['a video of the limit', [], { name: 'v.mp4', size: 50 * MB }, videoTooLargeText()],
    ['a document', [], { name: 'a.pdf', size: 1 }, '只能上传图片或 mp4 视频'],
  ] as const)('%s', (_, chosen, file, refusal) => {
    expect(refusalOf(chosen, file)).toBe(refusal)
  })
  it('quotes the limits of the site', () => {
    expect(imageTooLargeText()).toBe('请选择10MB以内的图片')
    expect(videoTooLargeText()).toBe('上传视频大小不能超过 50MB!')
  })
})

describe('checking a draft', () => {
  it.each([
    ['empty text only', draft({ text: ' \n' }), EMPTY_POST],
    ['text', draft({ text: '你好' }), null],
    ['a picture without text', draft({ media: ['picture'] }), null],
    ['a link without scheme', draft({ tab: 'link', link: 'example.com/path?q=1' }), null],
    ['a word as link', draft({ tab: 'link', link: 'word' }), BAD_LINK],
    ['a script link', draft({ tab: 'link', link: 'javascript:alert(1)' }), BAD_LINK],
    ['partly visible to nobody', draft({ text: 'x', visibleType: 2 }), NOBODY_PICKED],
    ['partly hidden from nobody', draft({ text: 'x', visibleType: 3 }), NOBODY_PICKED],
    ['partly visible to one', draft({ text: 'x', visibleType: 2, picked: [3] }), null],
  ])('%s', (_, d, refusal) => {
    expect(draftRefusal(d)).toBe(refusal)
  })
  it('takes an https link', () => expect(validLink('https://lumo.example/a#b')).toBe(true))
})

describe('the post', () => {
  const picture = { bucket: 'zuno-moment-space', image: 'a.jpg', thumb: 'b.jpg' }
  it.each([
    ['text only', draft({ text: 't' }), [], 3],
    ['one picture', draft({ media: ['picture'] }), [picture], 0],
    ['pictures', draft({ media: ['picture', 'picture'] }), [picture, picture], 4],
    ['a video', draft({ media: ['video'] }), [{ video: 'v.mp4' }], 2],
    ['a link', draft({ tab: 'link', link: ' example.com/x ', linkTitle: '标题' }), [], 1],
  ] as const)('%s has type %d', (_, d, items, type) => {
    expect(postOf(d, items).type).toBe(type)
  })
  it('sends one item as an object, several as a list, a link as link and title', () => {
    expect(JSON.parse(postOf(draft({ media: ['picture'] }), [picture]).content)).toEqual(picture)
    expect(JSON.parse(postOf(draft({ media: ['picture', 'picture'] }), [picture, picture]).content)).toHaveLength(2)
    expect(JSON.parse(postOf(draft({ tab: 'link', link: ' example.com/x ', linkTitle: '标题' }), []).content)).toEqual({
      link: 'example.com/x',
      title: '标题',
    })
  })
  it('names the chosen users only for partial visibility, with the place', () => {
    const place = { name: '上海-外滩', address: '中山东一路', longitude: 121.49, latitude: 31.24 }
    const listed = JSON.parse(postOf(draft({ text: 'x', visibleType: 3, picked: [2, 4], place }), []).metadata)
    expect(listed).toEqual({ device: '', location: place, visibleList: [2, 4] })
    expect(JSON.parse(postOf(draft({ text: 'x', visibleType: 1, picked: [2] }), []).metadata)).toEqual({ device: '', location: {} })
  })
})
