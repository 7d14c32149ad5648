import { describe, expect, it } from 'vitest'
import { EDGE_GAP, placeCard } from './placement'

const card = { width: 300, height: 260 }

describe('user card placement', () => {
  it.each([
    ['inside, at the pointer', { x: 100, y: 80 }, { width: 1000, height: 700 }, { x: 100, y: 80 }],
    ['near the right edge: moved left', { x: 900, y: 80 }, { width: 1000, height: 700 }, { x: 1000 - 300 - EDGE_GAP, y: 80 }],
    ['near the bottom edge: moved up', { x: 100, y: 650 }, { width: 1000, height: 700 }, { x: 100, y: 700 - 260 - EDGE_GAP }],
    ['bottom-right corner: both', { x: 995, y: 695 }, { width: 1000, height: 700 }, { x: 692, y: 432 }],
    ['just fits to the right', { x: 692, y: 80 }, { width: 1000, height: 700 }, { x: 692, y: 80 }],
    ['pointer at the very top-left', { x: 0, y: 0 }, { width: 1000, height: 700 }, { x: EDGE_GAP, y: EDGE_GAP }],
    ['pointer outside the window (negative)', { x: -20, y: -5 }, { width: 1000, height: 700 }, { x: EDGE_GAP, y: EDGE_GAP }],
    ['window narrower than the card: top-left stays visible', { x: 200, y: 100 }, { width: 250, height: 700 }, { x: EDGE_GAP, y: 100 }],
    ['window lower than the card: top-left stays visible', { x: 100, y: 150 }, { width: 1000, height: 200 }, { x: 100, y: EDGE_GAP }],
  ])('%s', (_case, at, view, expected) => {
    expect(placeCard(at, card, view)).toEqual(expected)
  })

  it('never lets a card that fits cross any edge', () => {
    const view = { width: 640, height: 480 }
    for (let x = -50; x <= 700; x += 25) {
      for (let y = -50; y <= 540; y += 25) {
        const at = placeCard({ x, y }, card, view)
        expect(at.x).toBeGreaterThanOrEqual(EDGE_GAP)
        expect(at.y).toBeGreaterThanOrEqual(EDGE_GAP)
        expect(at.x + card.width).toBeLessThanOrEqual(view.width - EDGE_GAP)
        expect(at.y + card.height).toBeLessThanOrEqual(view.height - EDGE_GAP)
      }
    }
  })
})
