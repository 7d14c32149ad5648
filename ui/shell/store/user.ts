import type { ActionContext, Module, MutationTree } from 'vuex'
import * as account from '@/net/api/account'
import { loginWithDeviceToken } from '@/net/api/deviceTokens'
import type { ApiResponse, Id, UserRecord } from '@/net/types'
import { isDesktopHost } from '../bridge'
import { hook } from '../hooks'
import { Storage } from '../storage'
import type { CommitOf, Row, RootState, UserState } from './types'

const enterKey = (user: UserRecord | null) => (user ? `isEnter_${user.id}` : null)

function readEnter(user: UserRecord | null): boolean {
  const key = enterKey(user)
  // Anything but a stored `false` (missing, corrupted, another type) is the default: on.
  return key ? Storage.getJSON<unknown>(key, true) !== false : true
}

// In the desktop host every window starts signed out and is handed its session
// through its address; a plain page picks up the persisted one.
export function initialUserState(host = isDesktopHost()): UserState {
  const user = host ? null : Storage.getJSON<UserRecord | null>('user', null)
  return {
    isLogin: host ? false : Storage.getJSON<unknown>('isLogin', false) === true,
    user,
    token: host ? null : Storage.get('token'),
    replyList: [],
    applyFriend: [],
    friends: [],
    microServerList: [],
    routePath: {},
    aliasMap: {},
    memberAlias: {},
    chatNumber: 0,
    bookNumber: 0,
    onLine: false,
    callId: -1,
    rtcTime: '',
    showId: '',
    isEnter: readEnter(user),
  }
}

const SESSION_KEYS = ['isLogin', 'user', 'token'] as const

// A remembered sign-in carries the password's digest instead of the password.
export type Credentials =
  | { telephone: string; password: string }
  | { telephone: string; digest: string }
  | { telephone: string; deviceId: string; deviceToken: string }

export const userMutations = {
  SET_ISLOGIN(state, value: boolean) {
    Storage.set('isLogin', value)
    state.isLogin = value
  },
  SET_USER(state, user: UserRecord | null) {
    if (user) Storage.set('user', user)
    else Storage.del('user')
    state.user = user
    state.isEnter = readEnter(user)
  },
  SET_TOKEN(state, token: string | null) {
    if (token) Storage.set('token', token)
    else Storage.del('token')
    state.token = token
  },
  SET_ENTER(state, value: boolean) {
    const key = enterKey(state.user)
    if (key) Storage.set(key, value)
    state.isEnter = value
  },
  SET_REPLYLIST(state, rows: Row[]) {
    state.replyList = rows
  },
  SET_CHATNUMBER(state, n: number) {
    state.chatNumber = n
  },
  SET_BOOKNUMBER(state, n: number) {
    state.bookNumber = n
  },
  SET_FRIENDLIST(state, rows: Row[]) {
    state.friends = rows
  },
  SET_APPLY(state, rows: Row[]) {
    state.applyFriend = rows
  },
  SET_ALIAS(state, map: Record<string, string>) {
    state.aliasMap = map
  },
  SET_MEMBERALIAS(state, map: Record<string, unknown>) {
    state.memberAlias = map
  },
  SET_MICRO(state, rows: Row[]) {
    state.microServerList = rows
  },
  SET_ROUTEPATH(state, query: Record<string, unknown>) {
    state.routePath = query
  },
  SET_ONLINE(state, value: boolean | 2) {
    state.onLine = value
  },
  SET_CALLID(state, id: number | string) {
    state.callId = id
  },
  SET_SHOWID(state, id: string) {
    state.showId = id
  },
  SET_RTC_TIME(state, time: string) {
    state.rtcTime = time
  },
  CLEAR_STORE(state) {
    state.replyList = []
    state.friends = []
    state.applyFriend = []
    state.routePath = {}
    state.aliasMap = {}
    state.memberAlias = {}
    SESSION_KEYS.forEach((key) => Storage.del(key))
    state.isLogin = false
    state.user = null
    state.token = null
    state.showId = ''
  },
} satisfies MutationTree<UserState>

/** The actions' commits of this module's own mutations, checked by name and payload. */
function localCommit({ commit }: ActionContext<UserState, RootState>): CommitOf<typeof userMutations> {
  return (type, ...payload) => commit(type, payload[0])
}

export const userModule: Module<UserState, RootState> = {
  namespaced: true,
  state: () => initialUserState(),
  mutations: userMutations,
  actions: {
    async login(context, credentials: Credentials): Promise<UserRecord> {
      const commit = localCommit(context)
      const telephone = credentials.telephone.trim()
      const res = await ('deviceToken' in credentials
        ? loginWithDeviceToken(telephone, credentials.deviceId, credentials.deviceToken)
        : 'digest' in credentials
          ? account.loginWithDigest(telephone, credentials.digest)
          : account.login(telephone, credentials.password))
      if (res.code !== 200) throw res
      commit('SET_TOKEN', res.token ?? null)
      commit('SET_USER', res.data)
      return res.data
    },

    async getInfo(): Promise<ApiResponse> {
      const res = await account.accountData()
      if (res.code !== 200) throw new Error('验证失败，请重新登录。')
      return res
    },

    async logout({ dispatch }): Promise<void> {
      await account.logout()
      await dispatch('resetToken')
    },

    async resetToken(context): Promise<void> {
      const commit = localCommit(context)
      const closeDatabase = hook('closeDatabase')
      if (closeDatabase)
        await Promise.resolve()
          .then(closeDatabase)
          .catch((e: unknown) => console.error('关闭本地数据库失败', e))
      commit('SET_TOKEN', null)
      commit('SET_USER', null)
      commit('CLEAR_STORE')
    },

    async outSetLogin(context, { token, uid }: { token: string; uid: Id }): Promise<UserRecord> {
      const { dispatch } = context
      const commit = localCommit(context)
      await dispatch('resetToken')
      commit('SET_TOKEN', token)
      commit('SET_ISLOGIN', true)
      const res = await account.getUser(uid)
      commit('SET_USER', res.data)
      return res.data
    },
  },
}
