// Display sizes of voice bubbles and pictures.

/** Width in px of a voice bubble for a clip of `length` seconds. */
export function voiceWidth(length: number): number {
  const px = length > 1 && length < 20 ? 38 + (length / 10) * 36 : length >= 20 ? 106.39 + (length / 10) * 18.935 : 38
  return Math.round(px * 100) / 100
}

export interface Size {
  width: number
  height: number
}

const LONGEST = 200

/** Pictures below 200 px both ways keep their size; others are scaled so the longer side is 200 px. */
export function fitPicture(width: unknown, height: unknown): Size | null {
  const w = Number(width)
  const h = Number(height)
  if (!(w > 0 && h > 0)) return null
  if (w < LONGEST && h < LONGEST) return { width: w, height: h }
  const scale = LONGEST / Math.max(w, h)
  return { width: Math.round(w * scale), height: Math.round(h * scale) }
}
