import { afterEach, expect, it, vi } from 'vitest'
import { applyFriend } from './friends'

afterEach(() => {
  vi.unstubAllGlobals()
})

it.each(['我是 A&B', '#1 号', '100% 真心', 'a+b=c?', 'a=b&message=x'])('sends the request text %s whole', async (text) => {
  const urls: string[] = []
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => {
      urls.push(url)
      return new Response('{"code":200}', { headers: { 'Content-Type': 'application/json' } })
    }),
  )
  await applyFriend(7, text)
  const sent = new URL(urls[0])
  expect(sent.pathname).toBe('/friend/apply/7')
  expect(sent.searchParams.getAll('message')).toEqual([text])
})
