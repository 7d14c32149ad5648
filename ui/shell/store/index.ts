import type { InjectionKey } from 'vue'
import { createStore, useStore as baseUseStore, type GetterTree, type Store } from 'vuex'
import { appModule, type appMutations } from './app'
import type { CommitOf, Namespaced, RootState } from './types'
import { userModule, type userMutations } from './user'

export type { AppState, RootState, UserState } from './types'

const fromUser =
  <K extends keyof RootState['user']>(key: K) =>
  (state: RootState) =>
    state.user[key]
const fromApp =
  <K extends keyof RootState['app']>(key: K) =>
  (state: RootState) =>
    state.app[key]

export const getters = {
  token: fromUser('token'),
  user: fromUser('user'),
  isLogin: fromUser('isLogin'),
  replyList: fromUser('replyList'),
  applyFriend: fromUser('applyFriend'),
  skin: fromApp('skin'),
  isWinMaximize: fromApp('isWinMaximize'),
  isSideCollapsed: fromApp('isSideCollapsed'),
  winType: fromApp('winType'),
  onLine: fromUser('onLine'),
  callId: fromUser('callId'),
  rtcTime: fromUser('rtcTime'),
  aliasMap: fromUser('aliasMap'),
  memberAlias: fromUser('memberAlias'),
  friends: fromUser('friends'),
  microServerList: fromUser('microServerList'),
  routePath: fromUser('routePath'),
  chatNumber: fromUser('chatNumber'),
  bookNumber: fromUser('bookNumber'),
  showId: fromUser('showId'),
  isEnter: fromUser('isEnter'),
} satisfies GetterTree<RootState, RootState>

export type Getters = { readonly [K in keyof typeof getters]: ReturnType<(typeof getters)[K]> }

/** Every mutation by its contract name ("user/SET_TOKEN"); a commit names one of them with its payload. */
export type Mutations = Namespaced<'user', typeof userMutations> & Namespaced<'app', typeof appMutations>

export type AppStore = Omit<Store<RootState>, 'getters' | 'commit'> & {
  readonly getters: Getters
  commit: CommitOf<Mutations>
}

export function createAppStore(): AppStore {
  return createStore<RootState>({
    modules: { user: userModule, app: appModule },
    getters,
    strict: import.meta.env.DEV,
  }) as AppStore
}

export const store = createAppStore()

export const storeKey: InjectionKey<AppStore> = Symbol('store')

export function useStore(): AppStore {
  return baseUseStore(storeKey as InjectionKey<Store<RootState>>) as AppStore
}
