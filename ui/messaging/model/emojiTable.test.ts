import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { emoJSON } from './emojiTable'

const group = emoJSON[0]
const names = group.nodes.map((n) => n.name)
const publicDir = join(__dirname, '..', '..', 'public')

describe('built-in emoji table', () => {
  it('is one selected local group', () => {
    expect(emoJSON).toHaveLength(1)
    expect(group).toMatchObject({ index: 0, type: 'local', selected: true })
  })

  it.each([
    [0, '{微笑}'],
    [1, '{色}'],
    [16, '{赞}'],
    [109, '{OK}'],
    [129, '{撒花}'],
    [132, '{66}'],
    [157, '{栓Q}'],
    [181, '{派对}'],
    [182, '{象}'],
  ])('holds %s at position %s', (position, name) => {
    expect(names[position]).toBe(name)
  })

  it('holds 183 distinct tokens of at most four characters', () => {
    expect(names).toHaveLength(183)
    expect(new Set(names).size).toBe(183)
    for (const name of names) expect(name).toMatch(/^\{[^{}]{1,2}\}$/)
    expect(names.filter((n) => n.length === 3)).toHaveLength(19)
  })

  it('gives every token its own picture except the two party tokens, which share one', () => {
    const byUrl = new Map<string, string[]>()
    for (const { url, name } of group.nodes) byUrl.set(url, [...(byUrl.get(url) ?? []), name])
    expect([...byUrl.values()].filter((tokens) => tokens.length > 1)).toEqual([['{撒花}', '{派对}']])
  })

  it('stores eight pictures inline and finds the others in the public folder', () => {
    const inline = group.nodes.filter((n) => n.url.startsWith('data:image/png;base64,'))
    expect(inline).toHaveLength(8)
    const PNG = '\x89PNG'
    for (const { url } of inline) expect(Buffer.from(url.split(',')[1], 'base64').toString('latin1', 0, 4)).toBe(PNG)
    for (const url of [group.pathLabel, ...group.nodes.filter((n) => !inline.includes(n)).map((n) => n.url)]) {
      expect(url).toMatch(/^\/emoji\/[0-9a-f-]+\.png$|^\/emoji\/tab\.png$/)
      const file = join(publicDir, url)
      expect(existsSync(file), url).toBe(true)
      expect(readFileSync(file).toString('latin1', 0, 4)).toBe(PNG)
    }
  })
})
