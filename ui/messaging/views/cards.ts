// The user card (shown at the pointer) belongs to the contacts feature; it
// registers itself here so message views can open it without knowing it.
export interface CardRequest {
  userId: number
  x: number
  y: number
  /** "转让群": present only when the group's owner opens another member's card; true once handed over. */
  transfer?: () => Promise<boolean>
}

export type UserCardOpener = (request: CardRequest) => void

let userCard: UserCardOpener | null = null

export function setUserCardOpener(opener: UserCardOpener | null): void {
  userCard = opener
}

export function openUserCard(request: CardRequest): void {
  if (userCard) userCard(request)
  else console.warn('名片不可用', request.userId)
}
