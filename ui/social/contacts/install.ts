// Puts the contacts feature in place: its push steps, side list, pages, user card and chat settings.
import { registerContactSteps } from './pushSteps'

export function installContacts(): () => void {
  const removals = [registerContactSteps()]
  return () => removals.forEach((remove) => remove())
}
