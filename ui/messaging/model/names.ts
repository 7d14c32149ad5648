// Author name and alias of a message at storage time.
import { chatType } from './chatType'
import { databasePeople, type PeopleLookup } from './people'
import { currentUser } from './session'
import { parseTitle } from './title'
import type { MessageTitle, RawMessage } from './types'

export interface NameAlias {
  name: string
  alias: string
  titleObj: MessageTitle
}

const text = (value: unknown) => (typeof value === 'string' ? value : '')
const isSet = (value: unknown) => value !== undefined && value !== null && value !== ''

async function oneToOneAuthor(raw: RawMessage, people: PeopleLookup): Promise<{ name: string; alias: string }> {
  const me = currentUser()
  const author = me && Number(raw.sender) === Number(me.id) ? me : await people.user(Number(raw.sender))
  return { name: text(author?.name), alias: text(author?.alias) }
}

/** `mode` 0 for incoming messages, 1 for records the client builds (changes official-account names only). */
export async function getMessageNameAlias(raw: RawMessage, mode = 0, people: PeopleLookup = databasePeople): Promise<NameAlias> {
  const titleObj = parseTitle(raw.title)
  switch (chatType(raw)) {
    case 'chat':
      return { ...(await oneToOneAuthor(raw, people)), titleObj }
    case 'system':
      return { name: '系统', alias: '', titleObj }
    case 'official':
      if (mode === 1) return { ...(await oneToOneAuthor(raw, people)), titleObj }
      return { name: text((await people.official(Number(raw.sender)))?.name), alias: '', titleObj }
    case 'group': {
      const name = text(titleObj.name)
      const me = currentUser()
      if (me && isSet(raw.extra) && Number(raw.extra) === Number(me.id)) return { name, alias: text(me.alias), titleObj }
      if (!isSet(raw.extra)) return { name, alias: '', titleObj }
      const uid = Number(raw.extra)
      const [member, user] = await Promise.all([people.member(uid, Number(raw.sender)), people.user(uid)])
      return { name, alias: text(user?.alias) || text(member?.alias), titleObj }
    }
  }
}
