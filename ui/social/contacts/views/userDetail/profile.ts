// Whose profile the detail page shows, how I know them, and what the page offers.
import type { Row } from '@/db'
import { isFriendRelation, mayRequestFriendship, relationOf, type Relation } from '../../relations'
import { knownUser } from '../../users'

export interface Profile {
  user: Row
  relation: Relation
  own: boolean
}

/** My own record, else the stored user with their membership, else what the service tells. */
export async function loadProfile(fid: number, me: Readonly<Row> | null): Promise<Profile> {
  if (me && Number(me.id) === fid) return { user: { ...me }, relation: 'stranger', own: true }
  const user = (await knownUser(fid)) ?? {}
  return { user, relation: await relationOf(fid), own: false }
}

export interface ProfileOffers {
  removeFriend: boolean
  addFriend: boolean
  /** The "组织信息" block. */
  organization: boolean
}

export function offersOf({ relation, own }: Profile): ProfileOffers {
  return {
    removeFriend: !own && isFriendRelation(relation),
    addFriend: !own && mayRequestFriendship(relation),
    organization: relation === 'colleague' || relation === 'both',
  }
}
