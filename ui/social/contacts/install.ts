// Puts the contacts feature in place: its push steps, side list, pages, user card and chat settings.
import { registerSettingsDrawer } from '@/messaging/conversations'
import { registerSideList, registerToolBarControl } from '@/shell/slots'
import { registerUserCard } from './card'
import { registerContactSteps } from './pushSteps'
import { UserSet } from './settings'
import { ContactSearchBox, FriendList } from './views/views'

export function installContacts(): () => void {
  registerSideList('contacts', FriendList)
  registerToolBarControl(ContactSearchBox)
  registerSettingsDrawer('chat', UserSet)
  const removals = [registerContactSteps(), registerUserCard()]
  return () => removals.forEach((remove) => remove())
}
