// The one user card of the window: opened at a pointer by whoever shows an avatar, closed by the card.
import { shallowReactive } from 'vue'
import type { Row } from '@/db'
import type { CardRequest } from '@/messaging/views'
import { cardUser } from './cardUser'
import type { Point } from './placement'

export const cardLayer = shallowReactive({
  user: null as Row | null,
  at: { x: 0, y: 0 } as Point,
  /** "转让群", when the group's owner opened the card from the member grid. */
  transfer: null as (() => Promise<boolean>) | null,
  /** Changes with every opening, so a card opened again starts afresh. */
  opening: 0,
})

let requested = 0

/** A later click wins over an earlier one whose user is still being looked up. */
export async function openCard(request: CardRequest): Promise<void> {
  const ticket = ++requested
  const user = await cardUser(request.userId)
  if (ticket !== requested || !user) return
  cardLayer.user = user
  cardLayer.at = { x: request.x, y: request.y }
  cardLayer.transfer = request.transfer ?? null
  cardLayer.opening = ticket
}

export function closeCard(): void {
  requested++
  cardLayer.user = null
}
