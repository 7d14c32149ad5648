// The open inbox stays read: a request that arrives while the user looks at it is read at once.
import { watch, type WatchStopHandle } from 'vue'
import { store } from '@/shell/store'
import { openInbox } from '../../requests'

export function keepInboxRead(shown: () => boolean): WatchStopHandle {
  return watch(
    () => store.state.user.applyFriend,
    (rows) => {
      if (shown() && rows.some((row) => Number(row.unread) === 1)) {
        void openInbox().catch((e: unknown) => console.error('好友申请已读失败', e))
      }
    },
  )
}
