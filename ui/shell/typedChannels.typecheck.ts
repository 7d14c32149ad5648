// Compile-time checks of the typed bus and store (`npm run build` type-checks this file, nothing imports it):
// each line marked @ts-expect-error must stay an error, or the build fails.
import { bus } from './bus'
import type { AppStore } from './store'

export function busEventsAreChecked(): void {
  bus.emit('updateMessageList', { id: 1, chatid: '7', reset: 2 })
  bus.emit('app-window-shown')
  // @ts-expect-error an event nobody declared
  bus.emit('updateMessageLists', { id: 1, chatid: '7' })
  // @ts-expect-error an update names its conversation
  bus.emit('updateMessageList', { id: 1 })
  // @ts-expect-error the badge total is a number
  bus.emit('setAppBadge', '3')
  // @ts-expect-error a dropped file needs the file
  bus.emit('composerFile', { chatid: '7' })
}

export function commitsAreChecked(store: AppStore): void {
  store.commit('user/SET_SHOWID', '12')
  store.commit('user/CLEAR_STORE')
  // @ts-expect-error the record to show is named by text
  store.commit('user/SET_SHOWID', 12)
  // @ts-expect-error a mutation the store does not have
  store.commit('user/SET_SHOW_ID', '12')
  // @ts-expect-error CLEAR_STORE takes no payload
  store.commit('user/CLEAR_STORE', true)
  // @ts-expect-error SET_SKIN is in module "app"
  store.commit('user/SET_SKIN', 'url(/x.jpg)')
}
