// The application badge of the main window: unread chats plus friend requests, 0 when signed out.
import { watch } from 'vue'
import { currentLabel, invoke, isDesktopHost } from '@/shell/bridge'
import { bus } from '@/shell/bus'
import { store } from '@/shell/store'

function setBadge(count: number): void {
  const n = store.state.user.isLogin && count > 0 ? count : 0
  invoke('window|set_badge_count', { count: n }).catch((e: unknown) => console.warn('Dock 角标更新失败', e))
}

export function installBadge(): () => void {
  if (!isDesktopHost() || currentLabel() !== 'main') return () => {}
  const stopWatch = watch(
    () => (store.state.user.isLogin ? store.state.user.chatNumber + store.state.user.applyFriend.length : 0),
    setBadge,
    { immediate: true },
  )
  bus.on('setAppBadge', setBadge)
  return () => {
    stopWatch()
    bus.off('setAppBadge', setBadge)
  }
}
