// Puts the groups feature in place: its push steps, pages, chat settings and the member picker.
import { registerSettingsDrawer } from '@/messaging/conversations'
import { registerOverlay } from '@/shell/slots'
import { registerGroupCreator } from '@/social/contacts'
import { registerGroupSteps } from './pushSteps'
import { CreateGroupLayer, GroupSet, openCreateLayer } from './views'

export function installGroups(): () => void {
  registerSettingsDrawer('group', GroupSet)
  const removals = [registerGroupSteps(), registerOverlay(CreateGroupLayer), registerGroupCreator(openCreateLayer)]
  return () => removals.forEach((remove) => remove())
}
