// The followed official accounts kept locally: `Officials` rows and their `OfficialMenus`.
import { OfficialMenuService, OfficialService, type Row } from '@/db'
import type { MicroServer } from '@/net/types'
import { store } from '@/shell/store'

/** The followed account, or null when it is not followed here. */
export async function findOfficial(id: number): Promise<Row | null> {
  const [row] = await OfficialService.getTable({ id })
  return row && Number(row.remove) === 0 ? row : null
}

/** The followed accounts whose name holds `query` (all of them for an empty one). */
export async function findOfficials(query = ''): Promise<Row[]> {
  const rows = await OfficialService.getTable({ remove: 0 })
  const needle = query.trim().toLowerCase()
  return needle === ''
    ? rows
    : rows.filter((row) =>
        String(row.name ?? '')
          .toLowerCase()
          .includes(needle),
      )
}

/** Reloads `microServerList` from the local table. */
export async function loadFollowedList(): Promise<void> {
  store.commit('user/SET_MICRO', await findOfficials())
}

async function replaceMenus(id: number, menus: MicroServer['menuList']): Promise<void> {
  if (!Array.isArray(menus)) return
  await OfficialMenuService.delDataByIds({ serverId: id })
  await OfficialMenuService.insert(menus.map((menu) => ({ ...menu, serverId: id })))
}

/** Upserts a followed account (without its menu list) and its menu entries. */
export async function storeFollowed(account: MicroServer): Promise<void> {
  const id = Number(account.id)
  const { menuList, ...fields } = account
  await OfficialService.delDataById(id)
  await OfficialService.insert([{ ...fields, id, remove: 0, disturb: 0 }])
  await replaceMenus(id, menuList)
}

export async function removeFollowed(id: number): Promise<void> {
  await OfficialService.delDataById(id)
  await OfficialMenuService.delDataByIds({ serverId: id })
}

const PROFILE_FIELDS = ['webhook', 'description', 'greet', 'account', 'name', 'website'] as const

/** Writes a fetched profile into the local account and replaces its menu entries. */
export async function applyProfile(account: MicroServer): Promise<void> {
  const id = Number(account.id)
  const changes: Row = {}
  for (const field of PROFILE_FIELDS) if (account[field] !== undefined) changes[field] = account[field]
  await OfficialService.editData(id, changes)
  await replaceMenus(id, account.menuList)
}
