// The robot mentioned in a confirmed group message is told about it on its own webhook.
import { htmlToContent } from '../editorText'
import { notifyRobot, type RobotNotice } from '@/net/api/groups'
import { escapeText, type Mention } from './mentionRules'

/** The sent content without its first mention of the robot (as typed, or as converted for sending). */
export function contentForRobot(content: string, robotName: string): string {
  const typed = `@${escapeText(robotName)}&nbsp;&nbsp;`
  for (const mention of [typed, htmlToContent(typed)]) {
    const at = content.indexOf(mention)
    if (at >= 0) return content.slice(0, at) + content.slice(at + mention.length)
  }
  return content
}

export function robotNotice(robot: Mention, messageId: string | number, content: string): RobotNotice {
  return { uuid: robot.uuid ?? '', messageId, content: contentForRobot(content, robot.name) }
}

/** Posts the notice to the robot's webhook; a robot without one is left alone, its answer unread. */
export async function tellRobot(robot: Mention, messageId: string | number, content: string): Promise<void> {
  if (!robot.webhook) return
  await notifyRobot(robot.webhook, robotNotice(robot, messageId, content))
}
