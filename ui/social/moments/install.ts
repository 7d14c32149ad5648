// Puts the moments feature in place: its push steps and the menu entry's badge.
import { databaseOpened } from '@/db'
import { bus, type BusEvents } from '@/shell/bus'
import { registerMomentSteps } from './pushSteps'
import { forgetCommentNotice, markOthersRead, refreshBadge } from './records'

const report = (e: unknown) => console.error('朋友圈提醒更新失败', e)

export function installMoments(): () => void {
  const removeSteps = registerMomentSteps()
  const recount = ({ message, type }: BusEvents['updateMomentNumber']) => {
    const forgotten = type === 'del' && message ? forgetCommentNotice(Number(message.content)) : Promise.resolve(0)
    forgotten.then(refreshBadge).catch(report)
  }
  const empty = () => refreshBadge().catch(report)
  bus.on('updateMomentNumber', recount)
  bus.on('deleteMyMonentRecordss', empty)
  // Notices that are not about me count as seen once the window is up.
  void databaseOpened().then(markOthersRead).then(refreshBadge).catch(report)
  return () => {
    removeSteps()
    bus.off('updateMomentNumber', recount)
    bus.off('deleteMyMonentRecordss', empty)
  }
}
