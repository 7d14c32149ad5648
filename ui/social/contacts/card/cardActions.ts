// Which buttons the user card offers, by how the signed-in user knows its user.
import { landed, type Landed } from '@/shell/features'
import { isKnown, mayRequestFriendship, type Relation } from '../relations'

export type CardAction = 'moments' | 'addFriend' | 'video' | 'voice' | 'message'

export function cardActions(relation: Relation, own: boolean, isLanded: Landed = landed): CardAction[] {
  if (own) return []
  const known = isKnown(relation)
  const offered: [CardAction, boolean][] = [
    ['moments', known && isLanded('moments')],
    ['addFriend', mayRequestFriendship(relation)],
    ['video', known && isLanded('calls')],
    ['voice', known && isLanded('calls')],
    ['message', known],
  ]
  return offered.filter(([, shown]) => shown).map(([action]) => action)
}
