import type { RouteRecordRaw } from 'vue-router'

declare module 'vue-router' {
  interface RouteMeta {
    requireAuth?: boolean
    customNavBar?: boolean
    hideToolBar?: boolean
    hideSideBar?: boolean
  }
}

// Views of features still to come render as an empty pane.
const EmptyPane = () => import('../views/EmptyPane.vue')

// Feature views load with their feature; the boot entry reads this table before any feature is loaded.
const loadGroupChat = () => import('@/messaging/conversations').then((m) => m.loadGroupChat())
const loadTelephoneSearch = () => import('@/social/contacts').then((m) => m.loadTelephoneSearch())
const loadUserDetail = () => import('@/social/contacts').then((m) => m.loadUserDetail())
const loadNewFriends = () => import('@/social/contacts').then((m) => m.loadNewFriends())
const loadGroupInfo = () => import('@/social/groups').then((m) => m.loadGroupInfo())
const loadMoments = () => import('@/social/moments').then((m) => m.loadMomentsPage())
const loadCallList = () => import('@/calls').then((m) => m.loadCallList())
const loadCallInfo = () => import('@/calls').then((m) => m.loadCallInfo())
const loadMicroHome = () => import('@/social/officials').then((m) => m.loadMicroHome())
const loadMicroInfo = () => import('@/social/officials').then((m) => m.loadMicroInfo())
const loadMicroChat = () => import('@/social/officials').then((m) => m.loadMicroChat())
const loadFavorites = () => import('@/social/favorites').then((m) => m.loadFavoritePage())

export const routesLS: RouteRecordRaw[] = [
  {
    name: 'login',
    path: '/login',
    component: () => import('../signin/LoginPage.vue'),
    meta: { customNavBar: true, hideToolBar: true, hideSideBar: true },
  },
  {
    name: 'loginAuth',
    path: '/loginAuth',
    component: () => import('../signin/LoginAuthPage.vue'),
    meta: { customNavBar: true, hideToolBar: true, hideSideBar: true },
  },
  {
    name: 'register',
    path: '/register',
    component: () => import('../signin/RegisterPage.vue'),
    meta: { customNavBar: true, hideToolBar: true, hideSideBar: true },
  },
  { name: 'index', path: '/', component: () => import('../views/IndexView.vue'), meta: { requireAuth: true } },
  { name: 'contact', path: '/contact', component: loadTelephoneSearch, meta: { requireAuth: true } },
  { name: 'uinfo', path: '/contact/uinfo', component: loadUserDetail, meta: { requireAuth: true } },
  { name: 'ginfo', path: '/contact/ginfo', component: loadGroupInfo, meta: { requireAuth: true } },
  { name: 'newFriend', path: '/contact/new-friends', component: loadNewFriends, meta: { requireAuth: true } },
  { name: 'fzone', path: '/fzone', component: loadMoments, meta: { requireAuth: true, hideSideBar: true } },
  { name: 'callList', path: '/callList', component: loadCallList, meta: { requireAuth: true } },
  { name: 'callInfo', path: '/callInfo', component: loadCallInfo, meta: { requireAuth: true } },
  { name: 'favorite', path: '/my/favorite', component: loadFavorites, meta: { requireAuth: true } },
  { name: 'setting', path: '/my/setting', component: EmptyPane, meta: { requireAuth: true } },
  { name: 'about', path: '/about', component: () => import('../views/AboutView.vue'), meta: { customNavBar: true } },
  { name: 'skin', path: '/skin', component: () => import('../views/SkinView.vue'), meta: { customNavBar: true, requireAuth: true } },
  {
    name: 'uimanager',
    path: '/uimanager',
    component: () => import('../views/UiManagerView.vue'),
    meta: { customNavBar: true, requireAuth: true },
  },
  { name: 'link', path: '/link', component: () => import('../views/LinkView.vue'), meta: { customNavBar: true } },
  { name: 'video', path: '/video', component: () => import('../views/VideoView.vue'), meta: { customNavBar: true } },
  { name: 'groupChat', path: '/chat/group-chat', component: loadGroupChat, meta: { requireAuth: true } },
  { name: 'groupInfo', path: '/chat/group-chat/groupinfo', component: EmptyPane, meta: { requireAuth: true } },
  { name: 'redPacket', path: '/chat/group-chat/redpacket', component: EmptyPane, meta: { requireAuth: true } },
  { name: 'microChat', path: '/micro/chat', component: loadMicroChat, meta: { requireAuth: true } },
  { name: 'micro', path: '/micro', component: loadMicroHome, meta: { requireAuth: true } },
  { name: 'microinfo', path: '/microinfo', component: loadMicroInfo, meta: { requireAuth: true } },
  { name: 'browser', path: '/browser', component: EmptyPane, meta: { requireAuth: true } },
  { name: 'screenshot', path: '/screenshot', component: EmptyPane },
  {
    name: 'organization',
    path: '/organization',
    component: loadTelephoneSearch,
    props: { heading: '通讯录', title: '添加好友' },
    meta: { requireAuth: true },
  },
  { name: 'organizationUinfo', path: '/organization/uinfo', component: loadUserDetail, meta: { requireAuth: true } },
  // The host loads "index.html"; any unknown address lands on the main pane.
  { path: '/:unknown(.*)*', redirect: '/' },
]
