// The robot mentioned in a confirmed group message is told about it on its own webhook.
import { notifyRobot, type RobotNotice } from '@/net/api/groups'
import { htmlToContent } from '../editorText'
import { authorMentionHtml, type Mention } from './mentionRules'

/** The sent content without its first mention of the robot, which went out converted like the rest of the text. */
export function contentForRobot(content: string, robotName: string): string {
  const mention = htmlToContent(authorMentionHtml(robotName))
  const at = content.indexOf(mention)
  return at < 0 ? content : content.slice(0, at) + content.slice(at + mention.length)
}

export function robotNotice(robot: Mention, messageId: string | number, content: string): RobotNotice {
  return { uuid: robot.uuid ?? '', messageId, content: contentForRobot(content, robot.name) }
}

/** Posts the notice to the robot's webhook; a robot without one is left alone, its answer unread. */
export async function tellRobot(robot: Mention, messageId: string | number, content: string): Promise<void> {
  if (!robot.webhook) return
  await notifyRobot(robot.webhook, robotNotice(robot, messageId, content))
}
