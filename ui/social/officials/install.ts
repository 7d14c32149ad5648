// Puts the official-accounts feature in place: its push steps.
import { registerOfficialSteps } from './pushSteps'

export function installOfficials(): () => void {
  return registerOfficialSteps()
}
