import { describe, expect, it } from 'vitest'
import { emoJSON } from './emojiTable'
import { emojReplace, emojToHtml } from './emoji'
import { emojiImage, renderEmojiTokens } from './emojiTokens'

const table: Record<string, string> = { '{微笑}': '/e/smile.png', '{色}': '/e/love.png', '{OK}': '/e/ok.png' }
const lookup = (token: string) => table[token]
const img = (token: string, size = 26) => emojiImage(token, table[token] ?? '', size)

describe('emoji tokens to images', () => {
  it.each<[string, string, string]>([
    ['one token', 'hi {微笑}', `hi ${img('{微笑}')}`],
    ['every occurrence at once', '{色}a{色}', `${img('{色}')}a${img('{色}')}`],
    ['in order of first appearance', '{OK}{微笑}', `${img('{OK}')}${img('{微笑}')}`],
    ['an unknown short token gets an empty source', 'x{猫}', `x${img('{猫}')}`],
    ['a known token then a five-character one', '{微笑}{abcde}', `${img('{微笑}')}{abcde}`],
    ['the first long token stops the rest', '{色}{toolong}{微笑}', `${img('{色}')}{toolong}{微笑}`],
    ['a long token first stops everything', '{toolong}{微笑}', '{toolong}{微笑}'],
    ['four characters with braces is not long', '{ab}', img('{ab}')],
    ['five characters with braces is long', '{abc}{色}', '{abc}{色}'],
    ['no tokens', 'a {} b }{', 'a {} b }{'],
  ])('%s', (_case, text, expected) => {
    expect(renderEmojiTokens(text, 26, lookup)).toBe(expected)
  })

  it('renders an image of the asked height with class chat-face', () => {
    const doc = new DOMParser().parseFromString(renderEmojiTokens('{OK}', 16, lookup), 'text/html')
    const image = doc.querySelector('img')!
    expect([image.getAttribute('src'), image.getAttribute('height'), image.className]).toEqual(['/e/ok.png', '16', 'chat-face'])
  })

  it('keeps a token with markup characters inside its attribute', () => {
    const doc = new DOMParser().parseFromString(renderEmojiTokens('{"<}', 24, lookup), 'text/html')
    expect(doc.body.children).toHaveLength(1)
    expect(doc.querySelector('img')!.getAttribute('data-custom')).toBe('{"<}')
  })
})

describe('the built-in table', () => {
  it('turns every token of the table into its image and back', () => {
    const nodes = emoJSON[0].nodes
    const text = nodes.map((node) => node.name).join(' ')
    const html = emojToHtml(text)
    const doc = new DOMParser().parseFromString(html, 'text/html')
    expect([...doc.querySelectorAll('img')].map((image) => image.getAttribute('src'))).toEqual(nodes.map((node) => node.url))
    expect(emojReplace(html)).toBe(text)
  })

  it('uses 26 px unless told', () => {
    expect(emojToHtml('{微笑}')).toContain('height="26"')
    expect(emojToHtml('{微笑}', 24)).toContain('height="24"')
  })
})

describe('emojReplace', () => {
  it.each<[string, string, string]>([
    ['an editor image', 'a<img src="/e/smile.png" data-custom="{微笑}">b', 'a{微笑}b'],
    ['single quotes and other attributes after', "<img class='x' data-custom='{色}' alt=\"y\" />", '{色}'],
    ['images without the attribute stay', '<img src="/pic.png">', '<img src="/pic.png">'],
    ['every "name=" goes', '<img data-custom="{OK}" name="e">name=x', '{OK}x'],
  ])('%s', (_case, html, expected) => {
    expect(emojReplace(html)).toBe(expected)
  })
})
