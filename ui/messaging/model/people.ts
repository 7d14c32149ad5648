// The rows that name a message's author, read from the local database.
import { MemberService, OfficialService, UserService, type Row } from '@/db'

export interface PeopleLookup {
  user(id: number): Promise<Row | undefined>
  member(uid: number, groupId: number): Promise<Row | undefined>
  official(id: number): Promise<Row | undefined>
}

const first = async (rows: Promise<Row[]>) => (await rows)[0]

export const databasePeople: PeopleLookup = {
  user: (id) => first(UserService.getTable({ id })),
  member: (uid, groupId) => first(MemberService.getTable({ groupId, uid })),
  official: (id) => first(OfficialService.getTable({ id })),
}

/**
 * Remembers every answer: for a run of messages during which nothing changes
 * people, groups or accounts, each row is read once.
 */
export function cachedPeople(base: PeopleLookup = databasePeople): PeopleLookup {
  const cache = new Map<string, Promise<Row | undefined>>()
  const remember = (key: string, read: () => Promise<Row | undefined>) => {
    let hit = cache.get(key)
    if (!hit) {
      hit = read()
      cache.set(key, hit)
    }
    return hit
  }
  return {
    user: (id) => remember(`u${id}`, () => base.user(id)),
    member: (uid, groupId) => remember(`m${uid}/${groupId}`, () => base.member(uid, groupId)),
    official: (id) => remember(`o${id}`, () => base.official(id)),
  }
}
