// Push actions "400"–"406": the directory is rebuilt from both account-data answers.
import { accountData, accountDataSecond } from '@/net/api/account'
import { isOk, type AccountSnapshot, type ApiResponse } from '@/net/types'
import { refreshOrg } from '@/db'
import { bus } from '@/shell/bus'

async function fetched(answer: Promise<ApiResponse<AccountSnapshot>>): Promise<ApiResponse<AccountSnapshot>> {
  const res = await answer
  if (!isOk(res)) throw new Error(`读取组织数据失败：${res.message ?? res.code}`)
  return res
}

async function rebuildOnce(): Promise<void> {
  const [first, second] = await Promise.all([fetched(accountData()), fetched(accountDataSecond())])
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
