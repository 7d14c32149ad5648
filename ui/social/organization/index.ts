// The organization directory: its side list, its search box and its push steps.
import { ORGANIZATION_ACTIONS } from '@/messaging/model/codes'
import { registerEventStep } from '@/push/handlers'
import { registerSideList, registerToolBarControl } from '@/shell/slots'
import OrganizationList from './OrganizationList.vue'
import { rebuildOrganization } from './rebuild'
import { routeSearchBox } from '@/social/contacts'

export { OrganizationList }

const ORGANIZATION_ROUTES = ['/organization', '/organization/uinfo']

export function installOrganization(): () => void {
  registerSideList('organization', OrganizationList)
  registerToolBarControl(routeSearchBox(ORGANIZATION_ROUTES, 'searchOrganization'))
  return registerEventStep(ORGANIZATION_ACTIONS, rebuildOrganization)
}
