import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { freshDatabase } from '@/db/database.testing'
import { DepartmentService, initInsertData, UserService } from '@/db'
import { accountData, accountDataSecond } from '@/net/api/account'
import { bus } from '@/shell/bus'
import { rebuildOrganization } from './rebuild'

vi.mock('@/net/api/account', () => ({ accountData: vi.fn(), accountDataSecond: vi.fn() }))

const answer = (name: string) => ({
  code: 200,
  data: {
    organization: { id: 1, name: 'Lumo', departmentList: [{ id: 10, organizationId: 1, parentId: 0, name, leaderUid: 0 }], memberList: [] },
  },
})

/** An answer the test hands out when it chooses. */
function deferred<T>() {
  let resolve!: (value: T) => void
  const promise = new Promise<T>((r) => (resolve = r))
  return { promise, resolve }
}

const departmentNames = async () => (await DepartmentService.getTable()).map((d) => d.name)

describe('organization rebuild', () => {
  const rebuilt = vi.fn()
  beforeEach(async () => {
    await freshDatabase(12)
    await initInsertData({ data: {} }, answer('研发部'))
    vi.mocked(accountData).mockResolvedValue({ code: 200, data: {} })
    bus.on('refreshOrg', rebuilt)
  })
  afterEach(() => {
    bus.off('refreshOrg', rebuilt)
    rebuilt.mockReset()
    vi.mocked(accountDataSecond).mockReset()
  })

  it('runs one rebuild at a time; a burst during one shares a single follow-up that reads the newest data', async () => {
    const first = deferred<ReturnType<typeof answer>>()
    vi.mocked(accountDataSecond).mockReturnValueOnce(first.promise).mockResolvedValue(answer('研发中心'))
    const burst = [rebuildOrganization(), rebuildOrganization(), rebuildOrganization(), rebuildOrganization()]
    expect(accountDataSecond).toHaveBeenCalledTimes(1)
    first.resolve(answer('研发一部'))
    await Promise.all(burst)
    expect(accountDataSecond).toHaveBeenCalledTimes(2)
    expect(rebuilt).toHaveBeenCalledTimes(2)
    expect(rebuilt).toHaveBeenLastCalledWith({ id: 1 })
    expect(await departmentNames()).toEqual(['研发中心'])
  })

  it('stores a colleague new to this device, and leaves the people already stored as they are', async () => {
    await UserService.insert([{ id: 3, name: '王五', alias: '老王', remove: 0, disturb: 1 }])
    vi.mocked(accountData).mockResolvedValue({
      code: 200,
      data: {
        contactList: [
          { id: 3, name: '王五' },
          { id: 77, name: '新同事' },
        ],
      },
    })
    vi.mocked(accountDataSecond).mockResolvedValue(answer('研发部'))
    await rebuildOrganization()
    expect((await UserService.getTable()).map((u) => [u.id, u.name, u.alias, u.disturb])).toEqual([
      [3, '王五', '老王', 1],
      [77, '新同事', undefined, 0],
    ])
  })

  it('keeps the directory when an answer fails, and announces nothing', async () => {
    vi.mocked(accountDataSecond).mockResolvedValue({ code: 500, message: '服务繁忙', data: null } as never)
    await expect(rebuildOrganization()).rejects.toThrow('读取组织数据失败：服务繁忙')
    expect(await departmentNames()).toEqual(['研发部'])
    expect(rebuilt).not.toHaveBeenCalled()
  })
})
