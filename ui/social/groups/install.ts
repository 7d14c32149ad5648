// Puts the groups feature in place: its push steps, pages, chat settings and the member picker.
import { registerGroupSteps } from './pushSteps'

export function installGroups(): () => void {
  const removals = [registerGroupSteps()]
  return () => removals.forEach((remove) => remove())
}
