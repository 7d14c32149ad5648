// The call-record table as the record pages read it: every row newest first, one row, marking read.
import { CallService, type Row } from '@/db'

export async function allCallRecords(): Promise<Row[]> {
  const rows = await CallService.getTable()
  return rows.sort((a, b) => Number(b.createTime ?? 0) - Number(a.createTime ?? 0) || Number(b.id) - Number(a.id))
}

export async function callRecord(id: number): Promise<Row | null> {
  const [row] = await CallService.getTable({ id })
  return row ?? null
}

/** Opening the list: every missed call counts as seen. */
export function markCallRecordsRead(): Promise<number> {
  return CallService.editDatas({ unread: 1 }, { unread: 0 })
}
