// The followed official accounts kept locally: `Officials` rows and their `OfficialMenus`.
import { OfficialMenuService, OfficialService, type Row } from '@/db'
import type { MicroServer } from '@/net/types'

/** The followed account, or null when it is not followed here. */
export async function findOfficial(id: number): Promise<Row | null> {
  const [row] = await OfficialService.getTable({ id })
  return row && Number(row.remove) === 0 ? row : null
}

const PROFILE_FIELDS = ['webhook', 'description', 'greet', 'account', 'name', 'website'] as const

/** Writes a fetched profile into the local account and replaces its menu entries. */
export async function applyProfile(account: MicroServer): Promise<void> {
  const id = Number(account.id)
  const changes: Row = {}
  for (const field of PROFILE_FIELDS) if (account[field] !== undefined) changes[field] = account[field]
  await OfficialService.editData(id, changes)
  if (!Array.isArray(account.menuList)) return
  await OfficialMenuService.delDataByIds({ serverId: id })
  await OfficialMenuService.insert(account.menuList.map((menu) => ({ ...menu, serverId: id })))
}
