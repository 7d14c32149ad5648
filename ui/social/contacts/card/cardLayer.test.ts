import { describe, expect, it, vi } from 'vitest'
import { freshDatabase } from '@/db/database.testing'
import { UserService } from '@/db'
import { getUser } from '@/net/api/account'
import { store } from '@/shell/store'
import { cardLayer, closeCard, openCard } from './cardLayer'

vi.mock('@/net/api/account', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  getUser: vi.fn(),
}))

const fetched = vi.mocked(getUser)
const answer = (data: object | null, code = 200) => Promise.resolve({ code, message: '', data } as Awaited<ReturnType<typeof getUser>>)

describe('opening the user card', () => {
  it.each([
    ['a stored user, without asking the service', 7, { id: 7, name: '本地' }, null, '本地', 0],
    ['someone unknown locally, from the service', 8, null, { id: 8, name: '远方' }, '远方', 1],
    ['myself, from the session', 1, null, null, '我自己', 0],
  ])('shows %s', async (_what, id, stored, remote, name, asked) => {
    await freshDatabase(1)
    store.commit('user/SET_USER', { id: 1, name: '我自己', telephone: '+8613800000001' })
    if (stored) await UserService.insert([{ ...stored, remove: 0, disturb: 0 }])
    fetched.mockReset().mockImplementation(() => answer(remote))
    await openCard({ userId: id, x: 5, y: 6 })
    expect(cardLayer.user?.name).toBe(name)
    expect(cardLayer.at).toEqual({ x: 5, y: 6 })
    expect(fetched).toHaveBeenCalledTimes(asked)
    closeCard()
  })

  it('stays closed for an id the service does not know', async () => {
    await freshDatabase(1)
    fetched.mockReset().mockImplementation(() => answer(null, 500))
    await openCard({ userId: 9, x: 0, y: 0 })
    expect(cardLayer.user).toBeNull()
  })

  it('a later click wins over an earlier lookup that answers last', async () => {
    await freshDatabase(1)
    let release: () => void = () => {}
    fetched
      .mockReset()
      .mockImplementation((uid) =>
        uid === 10
          ? new Promise((done) => (release = () => done({ code: 200, message: '', data: { id: 10, name: '慢' } } as never)))
          : answer({ id: uid, name: '快' }),
      )
    const slow = openCard({ userId: 10, x: 0, y: 0 })
    await vi.waitFor(() => expect(fetched).toHaveBeenCalledWith(10))
    await openCard({ userId: 11, x: 0, y: 0 })
    release()
    await slow
    expect(cardLayer.user?.name).toBe('快')
    closeCard()
  })
})
