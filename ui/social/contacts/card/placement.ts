// Where the user card goes: at the pointer, pushed back inside the window when it would stick out.

export interface Point {
  x: number
  y: number
}

export interface Size {
  width: number
  height: number
}

/** Room kept between the card and the window's edges. */
export const EDGE_GAP = 8

function clamp(start: number, size: number, room: number, gap: number): number {
  return Math.max(gap, Math.min(start, room - size - gap))
}

/**
 * Top-left corner of a card opened at `at`. A card that would cross the right or bottom edge
 * moves left or up just enough; one larger than the window keeps its top-left corner visible.
 */
export function placeCard(at: Point, card: Size, view: Size, gap = EDGE_GAP): Point {
  return { x: clamp(at.x, card.width, view.width, gap), y: clamp(at.y, card.height, view.height, gap) }
}
