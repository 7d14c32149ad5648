// The `title` attributes of an outgoing message.
import type { MessageTitle } from '@/messaging/model'

export interface TitleInput {
  group: boolean
  myName: string
  /** `messageId` of the cited record, when one is cited. */
  citedId?: number | string
  mentionedIds: number[]
  robotId?: number | string
}

export function buildTitle(input: TitleInput): MessageTitle {
  const title: MessageTitle = {}
  if (input.group) {
    title.name = input.myName
    if (input.robotId !== undefined) title.robotAt = [input.robotId]
    if (input.mentionedIds.length) title.at = [...input.mentionedIds]
  }
  if (input.citedId !== undefined) title.qt = input.citedId
  return title
}
