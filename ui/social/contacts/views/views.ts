// The contacts pages as the shell places them: the side list, the top bar's search box and the routed pages.
import { h, type Component } from 'vue'
import type { SearchEvent } from '@/shell/bus'
import FriendList from './friendList/FriendList.vue'
import RouteSearchBox from './routeSearch/RouteSearchBox.vue'

export { FriendList }

/** The pages the contact list stands beside; the top bar's box filters the list on them. */
export const CONTACT_PATHS = ['/contact', '/contact/new-friends', '/contact/uinfo', '/contact/ginfo'] as const

/** A tool-bar search box shown on `paths` only, publishing `event` as the user types. */
export function routeSearchBox(paths: readonly string[], event: SearchEvent): Component {
  return { name: `RouteSearch-${event}`, render: () => h(RouteSearchBox, { paths, event }) }
}

export const ContactSearchBox = routeSearchBox(CONTACT_PATHS, 'searchBook')

export const loadTelephoneSearch = () => import('./telephoneSearch/TelephoneSearch.vue')
export const loadNewFriends = () => import('./newFriends/NewFriends.vue')
export const loadUserDetail = () => import('./userDetail/UserDetail.vue')
