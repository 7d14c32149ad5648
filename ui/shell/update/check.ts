import { h, type FunctionalComponent } from 'vue'
import { invoke, isDesktopHost } from '../bridge'
import { loadingToast, toast } from '../feedback'
import { siteinfo } from '../siteinfo'
import { startDownload } from './download'
import type { UpdateInfo } from './types'
import { updateLayer } from './updateLayer'

// Asks the host whether a newer version is published and offers it.

export interface CheckOptions {
  silent?: boolean
}

const CHECK_TOAST_MS = 30_000

// Notes are text: every line becomes its own text node, so markup in them is shown, never run.
function noteLines(notes: string) {
  return notes.split(/\r?\n/).flatMap((line, i) => (i === 0 ? [line] : [h('br'), line]))
}

function offerContent(info: UpdateInfo): FunctionalComponent {
  return () =>
    h('div', { class: 'update-offer' }, [
      h('p', { class: 'update-headline' }, [h('b', `发现新版本 ${info.latest_version}`)]),
      h('p', { class: 'update-current' }, `当前版本 ${info.current_version}`),
      info.notes ? h('p', { class: 'update-notes' }, noteLines(info.notes)) : null,
    ])
}

function offer(info: UpdateInfo): void {
  const layer = updateLayer({
    content: offerContent(info),
    buttons: info.url
      ? [
          {
            text: '立即更新',
            kind: 'primary',
            action: () => {
              layer.close()
              void startDownload(info)
            },
          },
        ]
      : [{ text: '关闭', kind: 'plain', action: () => layer.close() }],
  })
}

export async function promptUpdateCheck({ silent = false }: CheckOptions = {}): Promise<UpdateInfo | null> {
  if (!isDesktopHost()) {
    if (!silent) toast('info', '桌面客户端内可检查更新')
    return null
  }
  const loading = silent ? null : loadingToast('正在检查更新...', CHECK_TOAST_MS)
  try {
    const info = await invoke<UpdateInfo>('check_for_update', { manifestUrl: siteinfo.updateManifestUrl })
    loading?.close()
    if (info.available) offer(info)
    else if (!silent) toast('success', `当前已是最新版本 ${info.current_version}`, 3000)
    return info
  } catch (e) {
    loading?.close()
    if (!silent) toast('error', `检查更新失败：${String((e as Error)?.message || e)}`, 5000)
    return null
  }
}
