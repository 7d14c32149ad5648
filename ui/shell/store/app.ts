import type { Module, MutationTree } from 'vuex'
import { siteinfo } from '../siteinfo'
import { Storage } from '../storage'
import type { AppState, RootState } from './types'

// The only layout: title tool bar on top of the window.
export const WIN_TYPE = 'top-bar'

export function initialAppState(): AppState {
  return {
    // An empty stored skin ("恢复默认") counts as none at the next start.
    skin: Storage.get('skin3.0') || siteinfo.skin,
    isSideCollapsed: Storage.getJSON('isSideCollapsed', false),
    winType: WIN_TYPE,
    isWinMaximize: false,
  }
}

export const appMutations = {
  SET_WINMAXIMIZE(state, value: boolean) {
    Storage.set('isWinMaximize', value)
    state.isWinMaximize = value
  },
  SET_SIDECOLLAPSED(state, value: boolean) {
    Storage.set('isSideCollapsed', value)
    state.isSideCollapsed = value
  },
  SET_SKIN(state, value: string) {
    Storage.set('skin3.0', value)
    state.skin = value
  },
} satisfies MutationTree<AppState>

export const appModule: Module<AppState, RootState> = {
  namespaced: true,
  state: initialAppState,
  mutations: appMutations,
}
