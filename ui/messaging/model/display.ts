// What a message view displays: the HTML of a text or the URL of a picture.
import { siteinfo } from '@/shell/siteinfo'
import { emojToHtml } from './emoji'
import { handleUrlPattern } from './links'
import { isMe } from './summary'
import { parseContent } from './title'

export interface DisplayedRecord {
  format?: number | string
  content?: string
  type?: string
  action?: number | string
  sender?: number | string
  extra?: number | string | null
  /** The joined appendix: the local preview of an own picture or video cover. */
  Chatappendixscontent?: unknown
  [field: string]: unknown
}

function chatFile(key: unknown): string {
  return `${siteinfo.baseUrl}${siteinfo.chatImage}${key ?? ''}`
}

function ownPreview(record: DisplayedRecord): string | null {
  const preview = record.Chatappendixscontent
  return typeof preview === 'string' && preview !== '' && isMe(record) ? preview : null
}

/** Text HTML (format 0) or the picture URL (formats 1, 3, 5, 15); empty for other formats. */
export function FilterMessage(record: DisplayedRecord, origin: string = window.location.origin): string {
  const format = Number(record.format)
  const content = record.content ?? ''
  if (format === 0) {
    // Own-origin emoji paths become relative, so they are not taken for web addresses.
    const html = emojToHtml(content, 24)
    return handleUrlPattern(origin ? html.split(origin).join('') : html)
  }
  const body = parseContent(content) ?? {}
  switch (format) {
    case 15:
      return `${siteinfo.baseUrl}${siteinfo.emoticon}${body.itemId ?? ''}`
    case 1:
      return ownPreview(record) ?? chatFile(body.thumb)
    case 3:
      return ownPreview(record) ?? chatFile(body.image)
    case 5:
      return chatFile(body.image)
    default:
      return ''
  }
}
