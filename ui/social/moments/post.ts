// What a new moment may hold, and the post the service gets for a checked draft.
import type { NewMoment } from '@/net/api/moments'
import { siteinfo } from '@/shell/siteinfo'

export const EMPTY_POST = '不能发表空内容哟!'
export const MIXED_MEDIA = '图片和视频不能一起上传'
export const BAD_LINK = '请填入正确的链接!'
export const NOBODY_PICKED = '没有选择好友!'
export const TOO_MANY_PICTURES = '最多只能上传9张图片'
export const ONE_VIDEO = '只能上传一个视频'
export const NOT_MEDIA = '只能上传图片或 mp4 视频'
export const imageTooLargeText = () => `请选择${siteinfo.img_size}MB以内的图片`
export const videoTooLargeText = () => `上传视频大小不能超过 ${siteinfo.video_size}MB!`

export const MAX_PICTURES = 9

const LINK = /^(?:http(s)?:\/\/)?[\w.-]+(?:\.[\w.-]+)+[\w\-._~:/?#[\]@!$&'()*+,;=.]+$/

export const validLink = (link: string) => LINK.test(link.trim())

/** A checked link as a web address: one without a scheme is taken as http. */
export const linkAddress = (link: string) => (/^https?:\/\//i.test(link) ? link : `http://${link}`)

export type MediaKind = 'picture' | 'video'

export function mediaKind(file: { name: string }): MediaKind | null {
  const name = file.name.toLowerCase()
  if (/\.(png|jpe?g|gif)$/.test(name)) return 'picture'
  if (name.endsWith('.mp4')) return 'video'
  return null
}

const MB = 1024 * 1024

/** Why the file cannot join the ones chosen already, or null when it can. */
export function refusalOf(chosen: readonly MediaKind[], file: { name: string; size: number }): string | null {
  const kind = mediaKind(file)
  if (!kind) return NOT_MEDIA
  if (chosen.length && chosen.some((k) => k !== kind)) return MIXED_MEDIA
  if (kind === 'video' && chosen.length) return ONE_VIDEO
  if (kind === 'picture' && chosen.length >= MAX_PICTURES) return TOO_MANY_PICTURES
  if (kind === 'picture' && /\.(png|jpe?g)$/i.test(file.name) && file.size > siteinfo.img_size * MB) return imageTooLargeText()
  if (kind === 'video' && file.size >= siteinfo.video_size * MB) return videoTooLargeText()
  return null
}

export interface Place {
  name: string
  address: string
  longitude: number
  latitude: number
}

/** 0 "公开", 1 "自己可见", 2 "部分可见", 3 "部分不可见". */
export type VisibleType = 0 | 1 | 2 | 3

export const VISIBILITY: readonly { value: VisibleType; label: string }[] = [
  { value: 0, label: '公开' },
  { value: 1, label: '自己可见' },
  { value: 2, label: '部分可见' },
  { value: 3, label: '部分不可见' },
]

export const needsPicking = (type: VisibleType) => type === 2 || type === 3

export interface Draft {
  tab: 'media' | 'link'
  text: string
  link: string
  linkTitle: string
  media: readonly MediaKind[]
  visibleType: VisibleType
  picked: readonly number[]
  place: Place | null
}

/** Why the draft cannot be published, checked before anything is uploaded; null when it can. */
export function draftRefusal(draft: Draft): string | null {
  if (draft.tab === 'link' && !validLink(draft.link)) return BAD_LINK
  if (draft.tab === 'media' && !draft.media.length && !draft.text.trim()) return EMPTY_POST
  if (needsPicking(draft.visibleType) && !draft.picked.length) return NOBODY_PICKED
  return null
}

/** The post of a checked draft whose media were uploaded as `items`, in their order. */
export function postOf(draft: Draft, items: readonly Record<string, unknown>[]): NewMoment {
  const metadata: Record<string, unknown> = { device: '', location: draft.place ?? {} }
  if (needsPicking(draft.visibleType)) metadata.visibleList = [...draft.picked]
  const common = { visibleType: draft.visibleType, text: draft.text, metadata: JSON.stringify(metadata) }
  if (draft.tab === 'link')
    return { ...common, type: 1, content: JSON.stringify({ link: draft.link.trim(), title: draft.linkTitle.trim() }) }
  if (!items.length) return { ...common, type: 3, content: '' }
  if (draft.media[0] === 'video') return { ...common, type: 2, content: JSON.stringify(items[0]) }
  if (items.length === 1) return { ...common, type: 0, content: JSON.stringify(items[0]) }
  return { ...common, type: 4, content: JSON.stringify(items) }
}
