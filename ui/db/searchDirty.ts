// Record ids written since the search index last took them in, as ranges in localStorage:
// written in the same task as the change is heard, so a page that dies before the index
// flushed finds them again at its next opening.

export type IdRange = readonly [number, number]

/** Sorted, disjoint and not adjacent. */
export function normalized(ranges: readonly IdRange[]): IdRange[] {
  const sorted = [...ranges].sort((a, b) => a[0] - b[0])
  const merged: [number, number][] = []
  for (const [from, to] of sorted) {
    const last = merged[merged.length - 1]
    if (last && from <= last[1] + 1) last[1] = Math.max(last[1], to)
    else merged.push([from, to])
  }
  return merged
}

/** The ranges of sorted ids. */
export function rangesOf(sortedIds: readonly number[]): IdRange[] {
  const ranges: [number, number][] = []
  for (const id of sortedIds) {
    const last = ranges[ranges.length - 1]
    if (last && id <= last[1] + 1) last[1] = Math.max(last[1], id)
    else ranges.push([id, id])
  }
  return ranges
}

/** `from` without the ids of `removed` (both normalized). */
export function without(from: readonly IdRange[], removed: readonly IdRange[]): IdRange[] {
  const kept: IdRange[] = []
  let r = 0
  for (const range of from) {
    let start = range[0]
    const end = range[1]
    while (r < removed.length && removed[r][1] < start) r++
    let k = r
    while (k < removed.length && removed[k][0] <= end && start <= end) {
      if (removed[k][0] > start) kept.push([start, removed[k][0] - 1])
      start = Math.max(start, removed[k][1] + 1)
      k++
    }
    if (start <= end) kept.push([start, end])
  }
  return kept
}

export class DirtyIds {
  constructor(private readonly key: string) {}

  ranges(): IdRange[] {
    const saved = localStorage.getItem(this.key)
    return saved ? normalized(JSON.parse(saved) as IdRange[]) : []
  }

  add(ranges: readonly IdRange[]): void {
    if (ranges.length > 0) this.save(normalized([...this.ranges(), ...ranges]))
  }

  remove(ranges: readonly IdRange[]): void {
    if (ranges.length > 0) this.save(without(this.ranges(), normalized(ranges)))
  }

  private save(ranges: readonly IdRange[]): void {
    if (ranges.length === 0) localStorage.removeItem(this.key)
    else localStorage.setItem(this.key, JSON.stringify(ranges))
  }
}
