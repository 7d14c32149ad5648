// The contacts pages as the shell places them: the side list, the top bar's search box and the routed pages.
import { h, type FunctionalComponent } from 'vue'
import FriendList from './friendList/FriendList.vue'
import RouteSearchBox from './routeSearch/RouteSearchBox.vue'

export { FriendList }
export { default as AddFriendDialog } from './addFriend/AddFriendDialog.vue'

/** The pages the contact list stands beside; the top bar's box filters the list on them. */
export const CONTACT_PATHS = ['/contact', '/contact/new-friends', '/contact/uinfo', '/contact/ginfo'] as const

export const ContactSearchBox: FunctionalComponent = () => h(RouteSearchBox, { paths: CONTACT_PATHS, event: 'searchBook' })

export const loadTelephoneSearch = () => import('./telephoneSearch/TelephoneSearch.vue')
export const loadNewFriends = () => import('./newFriends/NewFriends.vue')
export const loadUserDetail = () => import('./userDetail/UserDetail.vue')
