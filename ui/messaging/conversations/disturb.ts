// Do-not-disturb: hides the entry's badge and keeps the conversation out of the totals.
import { DisturbService, GroupService, ReplyService, updateReply, UserService, type BaseTable } from '@/db'
import { silence, unsilence, type SilenceType } from '@/net/api/friends'
import { me } from './current'

interface Target {
  type: SilenceType
  entryType: string
  table: BaseTable | null
}

const TARGETS: Record<'user' | 'group' | 'system', Target> = {
  user: { type: 1, entryType: 'chat', table: UserService },
  group: { type: 2, entryType: 'group', table: GroupService },
  system: { type: 3, entryType: 'system', table: null },
}

async function switchDisturb(target: Target, targetId: number, on: boolean): Promise<void> {
  const row = { targetId, type: target.type }
  if (on) {
    if ((await DisturbService.getTotals(row)) === 0) await DisturbService.insert([row])
  } else {
    await DisturbService.delDataByIds(row)
  }
  const disturb = on ? 1 : 0
  if (target.table) await target.table.editData(targetId, { disturb })
  await ReplyService.editDatas({ sender: targetId, type: target.entryType, receiver: me() }, { disturb })
  // The service call follows the local switch; its answer does not undo it.
  const request = on ? silence(targetId, target.type) : unsilence(targetId, target.type)
  request.catch(() => undefined)
  await updateReply()
}

export const setUserDisturb = (uid: number, on: boolean) => switchDisturb(TARGETS.user, uid, on)
export const setGroupDisturb = (groupId: number, on: boolean) => switchDisturb(TARGETS.group, groupId, on)
export const setSystemDisturb = (_target: 0, on: boolean) => switchDisturb(TARGETS.system, 0, on)
