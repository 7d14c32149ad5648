// Emoji tokens such as "{微笑}" to images and back.
import { escapeHtml } from './html'

/** Image URL of a token, or undefined when the token is not an emoji. */
export type EmojiLookup = (token: string) => string | undefined

const TOKEN = /\{[^}]+\}/g
// Longer tokens are never emoji; the first one ends the conversion.
const MAX_TOKEN_LENGTH = 4

export function emojiImage(token: string, url: string, size: number): string {
  return `<img src="${escapeHtml(url)}" height="${size}" class="chat-face" data-custom="${escapeHtml(token)}">`
}

/** Replaces the distinct tokens in order of first appearance, stopping at the first one that is too long. */
export function renderEmojiTokens(text: string, size: number, lookup: EmojiLookup): string {
  const tokens = [...new Set(text.match(TOKEN) ?? [])]
  let html = text
  for (const token of tokens) {
    if (token.length > MAX_TOKEN_LENGTH) break
    html = html.split(token).join(emojiImage(token, lookup(token) ?? '', size))
  }
  return html
}

const CUSTOM_IMAGE = /<img\b[^>]*?\sdata-custom\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))[^>]*>/gi

/** Images that carry their token in `data-custom` become that token again. */
export function replaceEmojiImages(html: string): string {
  return html
    .replace(CUSTOM_IMAGE, (_tag, double?: string, single?: string, bare?: string) => unescapeAttribute(double ?? single ?? bare ?? ''))
    .split('name=')
    .join('')
}

function unescapeAttribute(value: string): string {
  return value
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'")
    .replace(/&amp;/g, '&')
}
