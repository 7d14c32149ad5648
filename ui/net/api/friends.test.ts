import { afterEach, describe, expect, it, vi } from 'vitest'
import { applyFriend } from './friends'

afterEach(() => vi.unstubAllGlobals())

describe('friend requests on the wire', () => {
  it.each(['我是王五', '我是王五 & #1', 'a=b&message=x', '100%'])('the text %j arrives whole', async (text) => {
    const urls: string[] = []
    vi.stubGlobal('fetch', async (url: string) => {
      urls.push(url)
      return new Response('{"code":200}', { headers: { 'Content-Type': 'application/json' } })
    })
    await applyFriend(7, text)
    const sent = new URL(urls[0])
    expect(sent.pathname).toBe('/friend/apply/7')
    expect(sent.searchParams.getAll('message')).toEqual([text])
  })
})
