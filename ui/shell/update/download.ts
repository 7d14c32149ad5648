import { h, reactive, type FunctionalComponent } from 'vue'
import { channel, invoke } from '../bridge'
import { toast } from '../feedback'
import { artifactName } from './artifact'
import { formatBytes } from './format'
import type { DownloadProgress, UpdateInfo } from './types'
import { updateLayer } from './updateLayer'

// Downloads the offered package in the host with a progress dialog that can be cancelled.

export const CLOSE_AFTER_DONE_MS = 900
const OPENING = '下载完成，正在打开安装包...'

interface DownloadView {
  status: string
  percentText: string
  width: number
  indeterminate: boolean
  size: string
}

function progressContent(info: UpdateInfo, view: DownloadView): FunctionalComponent {
  return () =>
    h('div', { class: 'update-download' }, [
      h('p', { class: 'update-headline' }, [h('b', `正在下载 ${info.latest_version}`)]),
      h('p', { class: 'update-current' }, `当前版本 ${info.current_version}`),
      h('div', { class: ['update-track', { 'is-indeterminate': view.indeterminate }] }, [
        h('div', { class: 'update-bar', style: { width: `${view.width}%`, background: '#07c160', height: '100%' } }),
      ]),
      h('p', { class: 'update-status' }, [
        h('span', { class: 'update-status-text' }, view.status),
        h('span', { class: 'update-percent', style: { float: 'right' } }, view.percentText),
      ]),
      h('p', { class: 'update-size' }, view.size),
    ])
}

function clampPercent(n: number): number {
  return Math.min(100, Math.max(0, n))
}

export async function startDownload(info: UpdateInfo): Promise<void> {
  if (!info.url) {
    toast('error', '更新清单未提供下载地址', 4000)
    return
  }
  const view = reactive<DownloadView>({
    status: '正在连接更新服务器...',
    percentText: '0%',
    width: 0,
    indeterminate: false,
    size: '准备下载',
  })
  let cancelled = false
  let finished = false

  const cancel = () => {
    if (cancelled || finished) return
    cancelled = true
    view.status = '正在取消下载...'
    invoke('cancel_update_download').catch((e: unknown) => console.error('取消更新下载失败', e))
  }
  const layer = updateLayer({
    content: progressContent(info, view),
    buttons: [{ text: '取消下载', kind: 'danger', action: cancel }],
    closeBox: false,
    shadeClose: false,
  })

  const progress = channel<DownloadProgress>(({ downloaded, total }) => {
    if (total > 0) {
      const pct = clampPercent(Math.round((downloaded * 100) / total))
      view.width = pct
      view.percentText = `${pct}%`
      view.indeterminate = false
      view.size = `${formatBytes(downloaded)} / ${formatBytes(total)}`
    } else {
      view.indeterminate = true
      view.percentText = ''
      view.size = `已下载 ${formatBytes(downloaded)}`
    }
    if (!cancelled) view.status = view.percentText === '100%' ? OPENING : '正在下载...'
  })

  try {
    await invoke<string>('download_update', {
      url: info.url,
      fileName: artifactName(info.url, info.latest_version),
      onEvent: progress,
    })
    finished = true
    view.width = 100
    view.percentText = '100%'
    view.indeterminate = false
    view.status = OPENING
    setTimeout(() => {
      layer.close()
      toast('success', '更新包已下载，安装程序已打开', 4000)
    }, CLOSE_AFTER_DONE_MS)
  } catch (e) {
    finished = true
    layer.close()
    const text = String((e as Error)?.message || e)
    if (cancelled || text.includes('CANCELLED')) toast('info', '已取消更新下载', 2000)
    else toast('error', `下载更新失败：${text}`, 6000)
  }
}
