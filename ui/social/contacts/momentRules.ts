// Per-user moment rules: type 0, the user may not see my moments; type 1, I do not see theirs.
import { MomentPermisionService } from '@/db'
import { clearMomentRule, setMomentRule } from '@/net/api/moments'

export const BLACKED = 0
export const IGNORED = 1
export type MomentRuleType = typeof BLACKED | typeof IGNORED

export interface MomentRules {
  blacked: boolean
  ignored: boolean
}

export async function momentRulesOf(targetId: number): Promise<MomentRules> {
  const rows = await MomentPermisionService.getTable({ targetId })
  return { blacked: rows.some((r) => r.type === BLACKED), ignored: rows.some((r) => r.type === IGNORED) }
}

/** The local rule follows the switch once the service answered, whatever its code; the rules are then re-read. */
export async function switchMomentRule(targetId: number, type: MomentRuleType, on: boolean): Promise<MomentRules> {
  await (on ? setMomentRule(targetId, type) : clearMomentRule(targetId, type))
  const row = { type, targetId }
  if (!on) await MomentPermisionService.delDataByIds(row)
  else if (!(await MomentPermisionService.getTotals(row))) await MomentPermisionService.insert([row])
  return momentRulesOf(targetId)
}
