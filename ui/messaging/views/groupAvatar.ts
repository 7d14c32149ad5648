// Group avatars: which members a group shows, one mosaic per member set kept for the page's life,
// and a queue that makes them after the page has painted, a few at a time.
import { MemberService, sortRows } from '@/db'
import { getGroup } from '@/net/api/groups'
import { bus } from '@/shell/bus'
import { browserPainter, drawMosaic, MOSAIC_MEMBERS, type Mosaic, type Painter } from './mosaic'
import { userAvatarUrl } from './urls'

const firstIds = (rows: { uid?: unknown }[]) => rows.slice(0, MOSAIC_MEMBERS).map((m) => Number(m.uid))

/** Ids of the first nine members, owner first: from the local table, or from the service when it holds none. */
export async function mosaicMembers(groupId: number): Promise<number[]> {
  const local = await MemberService.getMemebers({ groupId, remove: 0 })
  if (local.length) return firstIds(local)
  const answer = await getGroup(groupId)
  if (Number(answer.code) !== 200) throw new Error(answer.message || '群组不存在')
  const members = (answer.data?.memberList ?? []).filter((m) => Number(m.remove) !== 1)
  return firstIds(sortRows(members, { by: 'type', type: 'desc' }))
}

export interface GroupAvatarDeps {
  members(groupId: number): Promise<number[]>
  painter: Painter
  revokeUrl(url: string): void
  /** Runs `work` once the page has painted what is pending. */
  afterPaint(work: () => void): void
  /** How many mosaics are made at once. */
  limit: number
}

/** A queued mosaic: `promote` moves it ahead of the others, `cancel` drops it while it waits. */
export interface MosaicTicket {
  mosaic: Promise<Mosaic>
  promote(): void
  cancel(): void
}

interface Job {
  start(): Promise<unknown>
}

function take(jobs: Job[], job: Job): boolean {
  const at = jobs.indexOf(job)
  if (at >= 0) jobs.splice(at, 1)
  return at >= 0
}

export class GroupAvatars {
  /** `group:member ids` → its mosaic: a set drawn once is never drawn again. */
  private readonly made = new Map<string, Promise<Mosaic>>()
  /** Group → the mosaic it showed last, so a view mounted again shows it at once. */
  private readonly current = new Map<string, Mosaic>()
  private readonly waiting: Job[] = []
  /** Promoted jobs (shown on screen), in the order they were promoted. */
  private readonly soon: Job[] = []
  private running = 0
  private planned = false

  constructor(private readonly deps: GroupAvatarDeps) {}

  cached(groupId: number): Mosaic | undefined {
    return this.current.get(String(groupId))
  }

  request(groupId: number): MosaicTicket {
    let job!: Job
    const mosaic = new Promise<Mosaic>((resolve, reject) => {
      job = { start: () => this.make(groupId).then(resolve, reject) }
    })
    this.waiting.push(job)
    this.plan()
    return {
      mosaic,
      promote: () => {
        if (take(this.waiting, job)) this.soon.push(job)
      },
      cancel: () => void (take(this.waiting, job) || take(this.soon, job)),
    }
  }

  /** The group's members changed: its mosaics are made again when next asked for. */
  forget(groupId: number | string): void {
    const prefix = `${groupId}:`
    this.current.delete(String(groupId))
    for (const [key, mosaic] of this.made) {
      if (!key.startsWith(prefix)) continue
      this.made.delete(key)
      // A mosaic never rejects: a failure to draw answers the grid of images.
      void mosaic.then((m) => m.kind === 'image' && this.deps.revokeUrl(m.url))
    }
  }

  private async make(groupId: number): Promise<Mosaic> {
    const ids = await this.deps.members(groupId)
    if (ids.length === 0) throw new Error(`群组 ${groupId} 没有成员`)
    const key = `${groupId}:${ids.join(',')}`
    let mosaic = this.made.get(key)
    if (!mosaic) {
      mosaic = drawMosaic(ids.map(userAvatarUrl), this.deps.painter)
      this.made.set(key, mosaic)
    }
    const made = await mosaic
    if (this.made.get(key) === mosaic) this.current.set(String(groupId), made)
    return made
  }

  private plan(): void {
    if (this.planned) return
    this.planned = true
    this.deps.afterPaint(() => {
      this.planned = false
      this.pump()
    })
  }

  private pump(): void {
    while (this.running < this.deps.limit && (this.soon.length || this.waiting.length)) {
      const job = (this.soon.shift() ?? this.waiting.shift()) as Job
      this.running++
      void job.start().finally(() => {
        this.running--
        this.pump()
      })
    }
  }
}

// A frame callback runs before the paint; the task it queues runs after it.
function afterPaint(work: () => void): void {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(work, 0))
  else setTimeout(work, 0)
}

export const groupAvatars = new GroupAvatars({
  members: mosaicMembers,
  painter: browserPainter,
  revokeUrl: (url) => URL.revokeObjectURL(url),
  afterPaint,
  limit: 8,
})

// One observer for every group avatar: those on screen are made first.
const onScreen = new Map<Element, () => void>()
let observer: IntersectionObserver | null = null

/** Calls `shown` whenever `element` comes into view; answers the call that stops watching. */
export function whenOnScreen(element: Element, shown: () => void): () => void {
  if (typeof IntersectionObserver !== 'function') return () => undefined
  observer ??= new IntersectionObserver((entries) => {
    for (const entry of entries) if (entry.isIntersecting) onScreen.get(entry.target)?.()
  })
  onScreen.set(element, shown)
  observer.observe(element)
  return () => {
    onScreen.delete(element)
    observer?.unobserve(element)
  }
}

bus.on('refreshGroupMember', ({ id }) => groupAvatars.forget(id))
