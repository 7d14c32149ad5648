// Emoji conversion over the built-in emoji table.
import { emoJSON } from './emojiTable'
import { renderEmojiTokens, replaceEmojiImages } from './emojiTokens'

let urls: Map<string, string> | null = null

function emojiUrl(token: string): string | undefined {
  urls ??= new Map(emoJSON.flatMap((group) => group.nodes.map((node): [string, string] => [node.name, node.url])))
  return urls.get(token)
}

/** Emoji tokens become images of `size` px height; unknown ones get an empty source. */
export function emojToHtml(text: string, size = 26): string {
  return renderEmojiTokens(text, size, emojiUrl)
}

/** Outgoing editor HTML: emoji images become their tokens again. */
export function emojReplace(html: string): string {
  return replaceEmojiImages(html)
}
