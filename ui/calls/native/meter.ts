// The loudness of a host track: `rtc|track_meter` is on while anyone watches the track.
import { rtc } from './rtcCommands'
import { onTrackEvent } from './rtcEvents'

const watchers = new Map<string, number>()
const report = (e: unknown) => console.error('通话音量监测切换失败', e)

/** Calls `level` with each loudness (0–1) the host reports for the track; the answer stops it. */
export function meterTrack(trackId: string, level: (value: number) => void): () => void {
  const off = onTrackEvent(trackId, (event) => {
    if (event.type === 'level') level(event.level)
  })
  const count = watchers.get(trackId) ?? 0
  watchers.set(trackId, count + 1)
  if (count === 0) rtc.trackMeter(trackId, true).catch(report)
  let stopped = false
  return () => {
    if (stopped) return
    stopped = true
    off()
    const left = (watchers.get(trackId) ?? 1) - 1
    if (left > 0) {
      watchers.set(trackId, left)
      return
    }
    watchers.delete(trackId)
    rtc.trackMeter(trackId, false).catch(report)
  }
}
