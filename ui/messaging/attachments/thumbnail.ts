// Thumbnail sizes of pictures and video covers.

export interface Size {
  width: number
  height: number
}

export const THUMBNAIL_SIDE = 480

/** Own size when both sides are below 480 px; else the longer side becomes 480 and the other follows, truncated. */
export function thumbnailSize({ width, height }: Size): Size {
  if (width < THUMBNAIL_SIDE && height < THUMBNAIL_SIDE) return { width, height }
  if (width >= height) return { width: THUMBNAIL_SIDE, height: Math.trunc((height * THUMBNAIL_SIDE) / width) }
  return { width: Math.trunc((width * THUMBNAIL_SIDE) / height), height: THUMBNAIL_SIDE }
}
