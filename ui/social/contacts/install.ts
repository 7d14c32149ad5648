// Puts the contacts feature in place: its push steps, side list, pages, user card and chat settings.
import { registerSideList, registerToolBarControl } from '@/shell/slots'
import { registerContactSteps } from './pushSteps'
import { ContactSearchBox, FriendList } from './views/views'

export function installContacts(): () => void {
  registerSideList('contacts', FriendList)
  registerToolBarControl(ContactSearchBox)
  const removals = [registerContactSteps()]
  return () => removals.forEach((remove) => remove())
}
