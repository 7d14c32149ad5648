// How the signed-in user knows another user; the relation decides which actions are offered.
import { BothService, FriendService, OrgRelationService } from '@/db'

export type Relation = 'friend' | 'colleague' | 'both' | 'stranger'

export async function relationOf(id: number): Promise<Relation> {
  const [friend, colleague, both] = await Promise.all([
    FriendService.getTotals({ id }),
    OrgRelationService.getTotals({ id }),
    BothService.getTotals({ id }),
  ])
  if (both) return 'both'
  if (friend) return 'friend'
  if (colleague) return 'colleague'
  return 'stranger'
}

/** "删除好友" is offered. */
export const isFriendRelation = (r: Relation): boolean => r === 'friend' || r === 'both'

/** "添加好友" is offered. */
export const mayRequestFriendship = (r: Relation): boolean => r === 'colleague' || r === 'stranger'

/** "发消息", calls and moments are offered. */
export const isKnown = (r: Relation): boolean => r !== 'stranger'
