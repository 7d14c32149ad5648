// Friends and contacts: the address book, friend requests, the user card and detail pages.
export { installContacts } from './install'
export { relationOf, isFriendRelation, isKnown, mayRequestFriendship, type Relation } from './relations'
export { displayName, localNumber, organizationLine } from './names'
export { addFriendLocally, findFriends, findUser, loadFriendList, removeFriendLocally } from './friendBook'
export { acceptRequest, deleteRequest, loadRequests, openInbox } from './requests'
export {
  chatWith,
  endFriendship,
  FROM_BOOK,
  FROM_DETAIL,
  greetingOf,
  searchByTelephone,
  sendFriendRequest,
  setAlias,
  type RequestPlace,
} from './friendActions'
export { momentRulesOf, switchMomentRule, BLACKED, IGNORED, type MomentRules } from './momentRules'
export { galleryPictures } from './gallery'
export { rowRange, useRowWindow } from './views/rowWindow'
export { AddFriendDialog, loadNewFriends, loadTelephoneSearch, loadUserDetail, routeSearchBox } from './views/views'
