// Friends and contacts: the address book, friend requests, the user card and detail pages.
export { installContacts } from './install'
export { copyText } from './clipboard'
export { displayName, organizationLine } from './names'
export { findFriends } from './friendBook'
export { registerGroupCreator, type GroupCreator } from './groupCreation'
export { rangeOfTops, rowRange, useRowWindow } from './views/rowWindow'
export { loadNewFriends, loadTelephoneSearch, loadUserDetail, routeSearchBox } from './views/views'
