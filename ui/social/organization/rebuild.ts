// Push actions "400"–"406": the directory is rebuilt from both account-data answers.
import { accountData, accountDataSecond } from '@/net/api/account'
import { isOk, type AccountSnapshot, type ApiResponse } from '@/net/types'
import { refreshOrg, UserService, type Row } from '@/db'
import { bus } from '@/shell/bus'

async function fetched(answer: Promise<ApiResponse<AccountSnapshot>>): Promise<ApiResponse<AccountSnapshot>> {
  const res = await answer
  if (!isOk(res)) throw new Error(`读取组织数据失败：${res.message ?? res.code}`)
  return res
}

/**
 * Someone who just joined may be new to this device: without a `Users` row the directory would
 * show a member without a name. Rows already stored (aliases, silence) stay as they are.
 */
async function addNewColleagues(snapshot: AccountSnapshot | null | undefined): Promise<void> {
  const people = [...(snapshot?.contactList ?? []), ...(snapshot?.bothList ?? [])] as Row[]
  if (!people.length) return
  const known = new Set((await UserService.getTable({ id: { in: people.map((p) => Number(p.id)) } })).map((u) => Number(u.id)))
  const fresh = people.filter((p) => !known.has(Number(p.id))).map((p) => ({ ...p, remove: 0, disturb: 0 }))
  if (fresh.length) await UserService.insert(fresh)
}

async function rebuildOnce(): Promise<void> {
  const [first, second] = await Promise.all([fetched(accountData()), fetched(accountDataSecond())])
  await addNewColleagues(first.data)
  await refreshOrg(first, second)
  const organization = second.data?.organization ?? first.data?.organization
  bus.emit('refreshOrg', { id: organization ? Number(organization.id) : null })
}

let running: Promise<void> | null = null
let next: Promise<void> | null = null

/**
 * One rebuild at a time. Events that arrive while one runs share a single follow-up, which
 * fetches after all of them were stored by the service; a burst costs at most two rebuilds.
 */
export function rebuildOrganization(): Promise<void> {
  if (next) return next
  if (!running) return start()
  next = running
    .catch(() => undefined)
    .then(() => {
      next = null
      return start()
    })
  return next
}

function start(): Promise<void> {
  const run = rebuildOnce().finally(() => {
    if (running === run) running = null
  })
  running = run
  return run
}
