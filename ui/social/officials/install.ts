// Puts the official-accounts feature in place: its push steps, its side list and its search box.
import { registerSideList, registerToolBarControl } from '@/shell/slots'
import { routeSearchBox } from '@/social/contacts'
import { registerOfficialSteps } from './pushSteps'
import { MicroList } from './views'

const MICRO_ROUTES = ['/micro', '/microinfo']

export function installOfficials(): () => void {
  registerSideList('micro', MicroList)
  registerToolBarControl(routeSearchBox(MICRO_ROUTES, 'searchMicro'))
  return registerOfficialSteps()
}
