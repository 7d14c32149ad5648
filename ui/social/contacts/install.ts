// Puts the contacts feature in place: its push steps, side list, pages, user card and chat settings.
import { registerSettingsDrawer } from '@/messaging/conversations'
import { registerUserCard } from './card'
import { registerContactSteps } from './pushSteps'
import { UserSet } from './settings'

export function installContacts(): () => void {
  const removals = [registerContactSteps(), registerUserCard()]
  registerSettingsDrawer('chat', UserSet)
  return () => removals.forEach((remove) => remove())
}
